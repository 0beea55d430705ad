// Reading a generated executable back: what `zunpack --list` shows.
#include "zunpack/packer.h"

#include <cstring>

#include "zipfmt/zip_format.h"

namespace zunpack {

bool ReadPackage(const std::string& bytes, CPackageInfo* info, std::string* error) {
  using namespace zipfmt;
  *info = CPackageInfo();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  info->fileSize = bytes.size();
  info->seal = seal::CheckSeal(data, bytes.size());
  // Read as the launcher reads it: the payload ends where a signature begins.
  const uint64_t size = static_cast<uint64_t>(PayloadEnd(data, static_cast<int64_t>(bytes.size())));
  if (size < bytes.size()) info->signatureBytes = bytes.size() - size;
  if (!seal::ReadImageInfo(data, size, &info->image)) info->image = seal::CImageInfo();

  const int64_t endRecord = FindCommentRecord(data, static_cast<int64_t>(size));
  if (endRecord < 0) {
    *error = "no ZIP end record in the last 51,222 bytes: not a generated executable";
    return false;
  }
  const unsigned char* end = data + endRecord;
  info->endRecord = static_cast<uint64_t>(endRecord);
  info->comment = bytes.substr(static_cast<size_t>(endRecord) + kEndSize, size - (endRecord + kEndSize));
  // The launcher's configuration text stops at a zero byte.
  const std::string text = info->comment.substr(0, info->comment.find('\0'));
  info->configLines = SplitLines(text);

  const uint64_t count = Get16(end + kEndEntries);
  info->directorySize = Get32(end + kEndDirectorySize);
  info->directoryOffset = Get32(end + kEndDirectoryOffset);
  if (Get16(end + kEndDisk) != 0 || Get16(end + kEndDirectoryDisk) != 0 || Get16(end + kEndDiskEntries) != count) {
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
    if (directoryEnd - p < kCentralSize || Get32(data + p) != kCentralSignature) {
      *error = "central directory entry " + std::to_string(i + 1) + " is damaged";
      return false;
    }
    const unsigned char* h = data + p;
    const uint64_t nameLength = Get16(h + kCentralNameLength);
    const uint64_t total = kCentralSize + nameLength + Get16(h + kCentralExtraLength) + Get16(h + kCentralCommentLength);
    if (directoryEnd - p < total) {
      *error = "central directory entry " + std::to_string(i + 1) + " runs past the directory";
      return false;
    }
    CListedEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralSize), nameLength);
    entry.method = Get16(h + kCentralMethod);
    entry.crc = Get32(h + kCentralCrc);
    entry.packedSize = Get32(h + kCentralCompressedSize);
    entry.size = Get32(h + kCentralUncompressedSize);
    entry.offset = Get32(h + kCentralLocalOffset);
    info->entries.push_back(std::move(entry));
    p += total;
  }
  return true;
}

}  // namespace zunpack
