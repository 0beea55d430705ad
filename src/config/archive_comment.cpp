// The archive comment and the line reader.
#include "config/config_internal.h"

#include <cstring>

#include "platform/file.h"

namespace {

// The fixed part of the end-of-central-directory record, and the window at
// the end of the file in which its signature is searched: the record plus
// a comment of at most 51,200 bytes.
const int64_t kEndRecordSize = 22;
const int64_t kSearchWindow = 51222;
const unsigned char kEndSignature[4] = {0x50, 0x4B, 0x05, 0x06};

}  // namespace

CArchiveComment::CArchiveComment(const char* path) {
  platform::CFileMapping file;
  // A file that cannot be mapped, or an empty one, has no view to read.
  if (path == nullptr || !file.Map(path) || file.Data() == nullptr) return;
  const unsigned char* data = file.Data();
  const int64_t size = file.Size();
  const int64_t windowStart = size > kSearchWindow ? size - kSearchWindow : 0;
  // The highest signature wins, so a comment that holds the signature bytes
  // is cut at the last of them.
  for (int64_t p = size - kEndRecordSize; p >= windowStart; --p) {
    if (std::memcmp(data + p, kEndSignature, sizeof kEndSignature) == 0) {
      Append(reinterpret_cast<const char*>(data + p + kEndRecordSize),
             static_cast<int32_t>(size - p - kEndRecordSize));
      return;
    }
  }
}

CLineReader::CLineReader(const char* text) : CTextRef(text, 0) {}

bool CLineReader::NextLine(CText* line) {
  const char* cursor = m_data;
  if (cursor == nullptr || *cursor == 0) return false;
  const char* stop = cursor;
  while (*stop != 0 && *stop != '\r' && *stop != '\n') ++stop;
  line->Assign(cursor, static_cast<int32_t>(stop - cursor));
  // CR LF and LF CR are one line end; any other CR or LF ends a line alone.
  if ((stop[0] == '\r' && stop[1] == '\n') || (stop[0] == '\n' && stop[1] == '\r'))
    stop += 2;
  else if (*stop != 0)
    ++stop;
  m_data = const_cast<char*>(stop);
  return true;
}
