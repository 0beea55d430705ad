// Reading a generated executable back: what `zunpack --list` shows.
#include "zunpack/packer.h"

#include <cstring>

#include "base/little_endian.h"

namespace zunpack {
namespace {

using little_endian::Get16;
using little_endian::Get32;

constexpr uint64_t kCentralHeaderSize = 46;

}  // namespace

bool ReadPackage(const std::string& bytes, CPackageInfo* info, std::string* error) {
  *info = CPackageInfo();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint64_t size = bytes.size();
  info->fileSize = size;
  if (!seal::ReadImageInfo(data, size, &info->image)) info->image = seal::CImageInfo();
  info->seal = seal::CheckSeal(data, size);

  const int64_t endRecord = seal::FindEndRecord(data, size);
  if (endRecord < 0) {
    *error = "no ZIP end record in the last 51,222 bytes: not a generated executable";
    return false;
  }
  const unsigned char* end = data + endRecord;
  info->endRecord = static_cast<uint64_t>(endRecord);
  info->comment = bytes.substr(static_cast<size_t>(endRecord) + seal::kEndRecordSize);
  // The launcher's configuration text stops at a zero byte.
  const std::string text = info->comment.substr(0, info->comment.find('\0'));
  info->configLines = SplitLines(text);

  const uint64_t count = Get16(end + 10);
  info->directorySize = Get32(end + 12);
  info->directoryOffset = Get32(end + 16);
  if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != count) {
    *error = "the archive spans several disks";
    return false;
  }
  const uint64_t directoryEnd = static_cast<uint64_t>(endRecord);
  if (info->directorySize + info->directoryOffset > directoryEnd) {
    *error = "the end record places the directory before the start of the file";
    return false;
  }
  info->archiveStart = directoryEnd - info->directorySize - info->directoryOffset;

  uint64_t p = info->archiveStart + info->directoryOffset;
  for (uint64_t i = 0; i < count; ++i) {
    if (directoryEnd - p < kCentralHeaderSize || Get32(data + p) != 0x02014B50) {
      *error = "central directory entry " + std::to_string(i + 1) + " is damaged";
      return false;
    }
    const unsigned char* h = data + p;
    const uint64_t nameLength = Get16(h + 28);
    const uint64_t total = kCentralHeaderSize + nameLength + Get16(h + 30) + Get16(h + 32);
    if (directoryEnd - p < total) {
      *error = "central directory entry " + std::to_string(i + 1) + " runs past the directory";
      return false;
    }
    CListedEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
    entry.method = Get16(h + 10);
    entry.crc = Get32(h + 16);
    entry.packedSize = Get32(h + 20);
    entry.size = Get32(h + 24);
    entry.offset = Get32(h + 42);
    info->entries.push_back(std::move(entry));
    p += total;
  }
  return true;
}

}  // namespace zunpack
