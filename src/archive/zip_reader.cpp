#include "archive/zip_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "zipfmt/zip_format.h"

// Implementation notes.
//
// Finding the archive. The end record is the last "PK\5\6" within the final
// 65,557 bytes whose fields describe a directory that exists: one disk, as
// many entries on this disk as in total, a directory that fits before the
// record, and (when it has entries) a central header signature at its first
// byte. A candidate that fails is skipped and the search goes on backwards,
// so a signature inside the comment, or inside the launcher's own code when
// no archive is appended, is not taken for the record. The comment-length
// field is not checked, the comment being whatever follows the record,
// except for an empty directory, which has no signature to be checked by and
// is taken only when the record and its comment end the file exactly.
//
// Bytes before the archive. The directory ends where the end record begins,
// so the number of bytes in front of the archive is the record's position
// minus the directory size minus the directory offset. It is computed once,
// here, and added to every offset read from the archive.
//
// Bounds. All positions are 64-bit and every range goes through
// CZipSource::View before a byte of it is read. Recorded sizes are only
// believed as far as the bytes allow: a stored entry must be as long as its
// data, a deflated one can expand at most kZipMaxDeflateRatio times, and no
// entry may claim more than kZipMaxEntrySize. A failed check throws.
//
// Inflating. The whole compressed range is handed to zlib at once, so a call
// that makes no progress means the stream is truncated or corrupt; the read
// loop therefore ends after a bounded number of calls; a read that asks for
// the rest of the entry is one Z_FINISH call. An entry counts as
// read correctly only when the stream ends (Z_STREAM_END) exactly after the
// recorded number of bytes: CloseFile asks for one more byte to make sure
// nothing follows, then compares the CRC-32.

struct CZipArchive::COpenEntry {
  z_stream stream;
  bool inflateReady = false;  // inflateInit2 done; reused with inflateReset
  bool active = false;
  int32_t entry = -1;
  const unsigned char* data = nullptr;  // the stored bytes of a method-0 entry
  uint32_t delivered = 0;
  uint32_t crc = 0;
  bool streamEnded = false;
};

void CZipMemFile::Attach(const void* data, int64_t size, bool owning) {
  Close();
  m_data = static_cast<const unsigned char*>(data);
  m_size = data != nullptr && size > 0 ? size : 0;
  m_owning = owning;
}

void CZipMemFile::Close() {
  if (m_owning) std::free(const_cast<unsigned char*>(m_data));
  m_data = nullptr;
  m_size = 0;
  m_owning = false;
}

CZipArchive::CZipArchive() {}

CZipArchive::~CZipArchive() {
  Close();
  if (m_open != nullptr) {
    if (m_open->inflateReady) inflateEnd(&m_open->stream);
    delete m_open;
  }
}

void CZipArchive::Open(const char* path) {
  Close();
  if (path == nullptr || !m_mapping.Map(path)) throw CZipException(CZipException::kFileOpen);
  OpenSource(&m_mappedSource);
}

void CZipArchive::Open(const CZipMemFile& memFile) {
  Close();
  OpenSource(&memFile);
}

void CZipArchive::OpenSource(const CZipSource* source) {
  m_source = source;
  try {
    ReadDirectory();
  } catch (...) {
    Close();
    throw;
  }
}

void CZipArchive::Close() {
  AbortFile();
  m_source = nullptr;
  m_entries.SetLength(0);
  m_names.SetLength(0);
  m_mapping.Unmap();
}

void CZipArchive::ReadDirectory() {
  using namespace zipfmt;
  const int64_t size = m_source->Size();
  if (size < kEndSize) throw CZipException(CZipException::kNoArchive);
  const unsigned char* bytes = m_source->Data();

  int64_t endPos = -1;
  uint32_t count = 0, dirSize = 0, dirOffset = 0;
  for (int64_t pos = FindEndSignature(bytes, size, kEndSearchWindow); pos >= 0;
       pos = FindEndSignature(bytes, size, kEndSearchWindow, pos - 1)) {
    const unsigned char* end = bytes + pos;
    const uint32_t entries = Get16(end + kEndEntries);
    const uint32_t dSize = Get32(end + kEndDirectorySize);
    const uint32_t dOffset = Get32(end + kEndDirectoryOffset);
    // A ZIP64 archive keeps its real figures elsewhere and saturates these.
    if (pos >= kZip64LocatorSize &&
        Get32(bytes + pos - kZip64LocatorSize) == kZip64LocatorSignature &&
        (entries == 0xFFFF || dSize == 0xFFFFFFFFu || dOffset == 0xFFFFFFFFu))
      throw CZipException(CZipException::kUnsupported);
    if (Get16(end + kEndDisk) != 0 || Get16(end + kEndDirectoryDisk) != 0 ||
        Get16(end + kEndDiskEntries) != entries)
      continue;
    if (static_cast<int64_t>(dSize) + dOffset > pos) continue;
    // An empty directory has no signature to check it by; take it only if it
    // ends the file exactly, so that stray bytes in a comment are not it.
    if (entries == 0 && pos + kEndSize + Get16(end + kEndCommentLength) != size) continue;
    if (entries > 0) {
      const unsigned char* dir = m_source->View(pos - dSize, 4);
      if (dSize < kCentralSize || dir == nullptr || Get32(dir) != kCentralSignature) continue;
    }
    endPos = pos;
    count = entries;
    dirSize = dSize;
    dirOffset = dOffset;
    break;
  }
  if (endPos < 0) throw CZipException(CZipException::kNoArchive);

  const int64_t prefix = endPos - dirSize - dirOffset;
  const int64_t dirStart = endPos - dirSize;
  const int64_t dirEnd = endPos;

  if (static_cast<int64_t>(count) * kCentralSize > dirSize) throw CZipException(CZipException::kBadArchive);
  m_entries.Reserve(static_cast<int32_t>(count));
  int64_t pos = dirStart;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* h = dirEnd - pos >= kCentralSize ? m_source->View(pos, kCentralSize) : nullptr;
    if (h == nullptr || Get32(h) != kCentralSignature) throw CZipException(CZipException::kBadArchive);
    const uint16_t nameLength = Get16(h + kCentralNameLength);
    const int64_t recordSize = static_cast<int64_t>(kCentralSize) + nameLength +
                               Get16(h + kCentralExtraLength) + Get16(h + kCentralCommentLength);
    if (recordSize > dirEnd - pos || m_names.GetLength() > INT32_MAX - 1 - nameLength)
      throw CZipException(CZipException::kBadArchive);

    CZipEntryInfo info;
    info.nameOffset = m_names.GetLength();
    info.nameLength = nameLength;
    info.crc = Get32(h + kCentralCrc);
    info.compressedSize = Get32(h + kCentralCompressedSize);
    info.uncompressedSize = Get32(h + kCentralUncompressedSize);
    info.method = Get16(h + kCentralMethod);
    info.flags = Get16(h + kCentralFlags);
    info.localOffset = prefix + Get32(h + kCentralLocalOffset);
    m_entries.Append(&info, 1);

    // The names are copied so that their separators can be turned into
    // backslashes; the pool is complete before anyone takes a reference.
    char* name = m_names.OpenGap(m_names.GetLength(), nameLength);
    std::memcpy(name, h + kCentralSize, nameLength);
    for (uint16_t k = 0; k < nameLength; ++k)
      if (name[k] == '/') name[k] = '\\';
    pos += recordSize;
  }
}

const unsigned char* CZipArchive::CheckEntry(int32_t i, CZipException::Cause* cause) const {
  using namespace zipfmt;
  if (m_source == nullptr || i < 0 || i >= GetCount()) {
    *cause = CZipException::kState;
    return nullptr;
  }
  const CZipEntryInfo& info = GetEntry(i);
  *cause = CZipException::kBadEntry;
  if (info.flags & (kFlagEncrypted | kFlagStrongEncryption)) {
    *cause = CZipException::kEncrypted;
    return nullptr;
  }
  if (info.method != kMethodStored && info.method != kMethodDeflated) {
    *cause = CZipException::kUnsupported;
    return nullptr;
  }
  if (info.uncompressedSize > kZipMaxEntrySize) return nullptr;
  if (info.method == kMethodStored && info.compressedSize != info.uncompressedSize) return nullptr;
  if (info.method == kMethodDeflated &&
      static_cast<uint64_t>(info.uncompressedSize) >
          static_cast<uint64_t>(info.compressedSize) * kZipMaxDeflateRatio)
    return nullptr;

  const unsigned char* local = m_source->View(info.localOffset, kLocalSize);
  if (local == nullptr || Get32(local) != kLocalSignature) return nullptr;
  const int64_t dataOffset = info.localOffset + kLocalSize + Get16(local + kLocalNameLength) +
                             Get16(local + kLocalExtraLength);
  return m_source->View(dataOffset, info.compressedSize);
}

int32_t CZipArchive::GetReadableSize(int32_t i) const {
  CZipException::Cause cause;
  if (CheckEntry(i, &cause) == nullptr) return -1;
  return static_cast<int32_t>(GetEntry(i).uncompressedSize);
}

const unsigned char* CZipArchive::GetStoredData(int32_t i) const {
  CZipException::Cause cause;
  const unsigned char* data = CheckEntry(i, &cause);
  return data != nullptr && GetEntry(i).method == zipfmt::kMethodStored ? data : nullptr;
}

void CZipArchive::OpenFile(int32_t i) {
  AbortFile();
  CZipException::Cause cause;
  const unsigned char* data = CheckEntry(i, &cause);
  if (data == nullptr) throw CZipException(cause);
  const CZipEntryInfo& info = GetEntry(i);

  if (m_open == nullptr) {
    m_open = new (std::nothrow) COpenEntry();
    if (m_open == nullptr) throw CZipException(CZipException::kNoMemory);
  }
  COpenEntry& open = *m_open;
  if (info.method == zipfmt::kMethodDeflated && info.compressedSize > 0) {
    if (!open.inflateReady) {
      std::memset(&open.stream, 0, sizeof open.stream);
      if (inflateInit2(&open.stream, -MAX_WBITS) != Z_OK) throw CZipException(CZipException::kNoMemory);
      open.inflateReady = true;
    } else if (inflateReset(&open.stream) != Z_OK) {
      throw CZipException(CZipException::kNoMemory);
    }
    open.stream.next_in = const_cast<Bytef*>(data);
    open.stream.avail_in = info.compressedSize;
    open.streamEnded = false;
  } else {
    // Stored, or a deflated entry with no data at all, which some writers
    // use for an empty file: nothing to inflate.
    open.streamEnded = true;
  }
  open.data = data;
  open.entry = i;
  open.delivered = 0;
  open.crc = crc32(0L, Z_NULL, 0);
  open.active = true;
}

int32_t CZipArchive::ReadFile(void* dest, int32_t count) {
  if (m_open == nullptr || !m_open->active) throw CZipException(CZipException::kState);
  COpenEntry& open = *m_open;
  const CZipEntryInfo& info = GetEntry(open.entry);
  const uint32_t left = info.uncompressedSize - open.delivered;
  const uint32_t want = count <= 0 ? 0 : (static_cast<uint32_t>(count) < left ? count : left);
  if (want == 0) return 0;
  unsigned char* out = static_cast<unsigned char*>(dest);

  if (info.method == zipfmt::kMethodStored) {
    std::memcpy(out, open.data + open.delivered, want);
  } else {
    if (open.streamEnded) throw CZipException(CZipException::kBadData);  // ended early
    z_stream& s = open.stream;
    s.next_out = out;
    s.avail_out = want;
    if (want == left) {
      // The rest of the entry in one call: Z_FINISH spares zlib keeping a
      // copy of the output in its window, and anything but the stream's end
      // exactly here (more output pending, input exhausted) is an error.
      const int rc = inflate(&s, Z_FINISH);
      if (rc != Z_STREAM_END) throw CZipException(CZipException::kBadData);
      open.streamEnded = true;
    } else {
      while (s.avail_out > 0) {
        const int rc = inflate(&s, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
          open.streamEnded = true;
          break;
        }
        // All input is present, so Z_BUF_ERROR means truncated data.
        if (rc != Z_OK) throw CZipException(CZipException::kBadData);
      }
    }
    if (s.avail_out != 0) throw CZipException(CZipException::kBadData);  // shorter than recorded
  }
  open.crc = crc32(open.crc, out, want);
  open.delivered += want;
  return static_cast<int32_t>(want);
}

void CZipArchive::CloseFile() {
  if (m_open == nullptr || !m_open->active) throw CZipException(CZipException::kState);
  COpenEntry& open = *m_open;
  const CZipEntryInfo& info = GetEntry(open.entry);
  open.active = false;
  if (open.delivered != info.uncompressedSize) return;  // partly read: nothing to check
  if (!open.streamEnded) {
    // Every recorded byte came out; the stream must end right here.
    unsigned char extra;
    z_stream& s = open.stream;
    s.next_out = &extra;
    s.avail_out = 1;
    int rc;
    do {
      rc = inflate(&s, Z_NO_FLUSH);
    } while (rc == Z_OK && s.avail_out == 1);
    if (rc != Z_STREAM_END || s.avail_out != 1) throw CZipException(CZipException::kBadData);
  }
  if (open.crc != info.crc) throw CZipException(CZipException::kBadCrc);
}

void CZipArchive::AbortFile() noexcept {
  if (m_open != nullptr) m_open->active = false;
}
