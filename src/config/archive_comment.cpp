// The archive comment and the line reader.
#include "config/config_internal.h"

#include <string>

#include "platform/file.h"
#include "zipfmt/zip_format.h"

CArchiveComment::CArchiveComment(const char* path) {
  // Only the last bytes can hold the record: read them, and map nothing.
  std::string tail;
  if (path == nullptr || !platform::ReadFileTail(path, zipfmt::kCommentWindow, &tail)) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(tail.data());
  const int64_t size = static_cast<int64_t>(tail.size());
  // The highest signature wins, so a comment that holds the signature bytes
  // is cut at the last of them.
  const int64_t record = zipfmt::FindCommentRecord(bytes, size);
  if (record < 0) return;
  const int64_t start = record + zipfmt::kEndSize;
  Append(tail.data() + start, static_cast<int32_t>(size - start));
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
