// Read-only files: whole-file reads and read-only mappings.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Reads a whole file (opened for reading with read and write sharing). On
// success returns true with the bytes in *out; a read that delivers fewer
// bytes than the size keeps the bytes read. False when the path cannot be
// opened as a file (it does not exist, is a folder, is locked).
[[nodiscard]] bool ReadWholeFile(const char* path, std::string* out);

// A read-only view of a whole file. Copying is not allowed: the view is
// released exactly once, by the destructor.
class CFileMapping {
 public:
  CFileMapping() = default;
  ~CFileMapping();
  CFileMapping(const CFileMapping&) = delete;
  CFileMapping& operator=(const CFileMapping&) = delete;

  // Maps the whole file read-only. False when it cannot be opened or mapped;
  // an empty file maps as success with Size() 0 and Data() null.
  [[nodiscard]] bool Map(const char* path);
  void Unmap();

  const unsigned char* Data() const { return m_data; }
  int64_t Size() const { return m_size; }

 private:
  const unsigned char* m_data = nullptr;
  int64_t m_size = 0;
  void* m_handle = nullptr;  // the mapping object on Windows; unused elsewhere
};

// A file read at explicit offsets into the caller's memory, so that going
// over a large file leaves none of it resident. Reads may run on several
// threads at once. Copying is not allowed; the destructor closes the file.
class CFileReader {
 public:
  CFileReader() = default;
  ~CFileReader();
  CFileReader(const CFileReader&) = delete;
  CFileReader& operator=(const CFileReader&) = delete;

  // Opens the file for reading; false when it cannot be opened as a file.
  [[nodiscard]] bool Open(const char* path);
  void Close();
  // The file's size when opened.
  int64_t Size() const { return m_size; }
  // Reads exactly `length` bytes at `offset` into dest; false when the file
  // holds fewer there or a read fails.
  [[nodiscard]] bool ReadAt(int64_t offset, void* dest, int64_t length) const;

 private:
  intptr_t m_handle = -1;  // the descriptor, or the Windows file handle
  int64_t m_size = 0;
};

// Read-only views of ranges of one file, each released on its own, so that
// going over a large file keeps only the ranges in use resident. Views may
// be made and released on several threads at once. Copying is not
// allowed; the destructor closes the file (views must be released first).
class CFileViews {
 public:
  // Where a view may start: offsets are multiples of this.
  static constexpr int64_t kAlignment = 64 * 1024;

  CFileViews() = default;
  ~CFileViews();
  CFileViews(const CFileViews&) = delete;
  CFileViews& operator=(const CFileViews&) = delete;

  // Opens the file for views; false when it cannot be opened as a file or
  // is empty.
  [[nodiscard]] bool Open(const char* path);
  void Close();
  // The file's size when opened.
  int64_t Size() const { return m_size; }
  // A view of `length` bytes at `offset` (a multiple of kAlignment, the
  // range within the file); null when it cannot be made. Release it with
  // Release(view, length).
  const unsigned char* View(int64_t offset, int64_t length) const;
  static void Release(const unsigned char* view, int64_t length);

 private:
  intptr_t m_handle = -1;  // the descriptor, or the Windows mapping object
  int64_t m_size = 0;
};

}  // namespace platform
