// The payload layout: the ZIP records as the reader, the seal, the
// configuration's comment reader and the packer see them. Offsets are from
// the start of each record, all fields are little-endian. Header-only, so
// that modules below the archive reader can use it.
#pragma once
#include <cstdint>

#include "base/little_endian.h"

namespace zipfmt {

using little_endian::Get16;
using little_endian::Get32;
using little_endian::Put16;
using little_endian::Put32;

// End of central directory record (fixed part; the comment follows).
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr int kEndSize = 22;
constexpr int kEndDisk = 4;           // number of this disk
constexpr int kEndDirectoryDisk = 6;  // disk where the directory starts
constexpr int kEndDiskEntries = 8;    // entries on this disk
constexpr int kEndEntries = 10;       // entries in total
constexpr int kEndDirectorySize = 12;
constexpr int kEndDirectoryOffset = 16;
constexpr int kEndCommentLength = 20;
// The reader looks for the end record within the last 22 + 65,535 bytes
// (a maximal comment).
constexpr int kEndSearchWindow = kEndSize + 0xFFFF;
// The launcher's comment rule is narrower: the comment is every byte after
// the fixed part of the highest signature within the last 51,222 bytes, so
// it holds at most 51,200 bytes.
constexpr int kCommentWindow = 51222;
constexpr int kMaxCommentLength = kCommentWindow - kEndSize;

// ZIP64 end-of-central-directory locator, 20 bytes right before the end
// record when the archive needs ZIP64 fields.
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr int kZip64LocatorSize = 20;

// The run of fields that the local header (from its offset 4) and the
// central header (from its offset 6) share, in the same order.
constexpr int kSharedVersionNeeded = 0;
constexpr int kSharedFlags = 2;
constexpr int kSharedMethod = 4;
constexpr int kSharedTime = 6;  // MS-DOS time and date
constexpr int kSharedDate = 8;
constexpr int kSharedCrc = 10;
constexpr int kSharedCompressedSize = 14;
constexpr int kSharedUncompressedSize = 18;
constexpr int kSharedNameLength = 22;
constexpr int kSharedExtraLength = 24;

// Central directory file header.
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr int kCentralSize = 46;
constexpr int kCentralMadeBy = 4;
constexpr int kCentralShared = 6;
constexpr int kCentralFlags = kCentralShared + kSharedFlags;
constexpr int kCentralMethod = kCentralShared + kSharedMethod;
constexpr int kCentralCrc = kCentralShared + kSharedCrc;
constexpr int kCentralCompressedSize = kCentralShared + kSharedCompressedSize;
constexpr int kCentralUncompressedSize = kCentralShared + kSharedUncompressedSize;
constexpr int kCentralNameLength = kCentralShared + kSharedNameLength;
constexpr int kCentralExtraLength = kCentralShared + kSharedExtraLength;
constexpr int kCentralCommentLength = 32;
constexpr int kCentralLocalOffset = 42;  // after disk (34) and attributes (36, 38)

// Local file header.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr int kLocalSize = 30;
constexpr int kLocalShared = 4;
constexpr int kLocalNameLength = kLocalShared + kSharedNameLength;
constexpr int kLocalExtraLength = kLocalShared + kSharedExtraLength;

// General-purpose flag bits.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;

// Compression methods.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// The position of the highest end-record signature that starts at or below
// `from` and within the last `window` bytes, with room for the record's
// fixed part after it; -1 when there is none. A caller that rejects a
// candidate searches on from the position below it.
inline int64_t FindEndSignature(const unsigned char* data, int64_t size, int64_t window,
                                int64_t from = INT64_MAX) {
  if (data == nullptr || size < kEndSize) return -1;
  const int64_t lowest = size > window ? size - window : 0;
  for (int64_t p = from < size - kEndSize ? from : size - kEndSize; p >= lowest; --p) {
    if (data[p] == 'P' && Get32(data + p) == kEndSignature) return p;
  }
  return -1;
}

// The end record by the launcher's comment rule (kCommentWindow).
inline int64_t FindCommentRecord(const unsigned char* data, int64_t size) {
  return FindEndSignature(data, size, kCommentWindow);
}

// A PE image's certificate table, its Authenticode signature: the table's
// "address" in the data directory is a file offset, and signing appends
// the table at the end of the file (after zero bytes that align it to 8).
struct CCertificateTable {
  int64_t entryPos = -1;  // where the data-directory entry stands; -1 when there is none
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The certificate-table entry of the PE image at the start of `data`;
// entryPos -1 for other bytes or when the headers end before the entry.
inline CCertificateTable FindCertificateTable(const unsigned char* data, int64_t size) {
  CCertificateTable table;
  if (data == nullptr || size < 64 || data[0] != 'M' || data[1] != 'Z') return table;
  const int64_t pe = Get32(data + 60);
  if (pe > size - 24 || Get32(data + pe) != 0x00004550) return table;  // "PE\0\0"
  const int64_t optionalSize = Get16(data + pe + 20);
  const int64_t optional = pe + 24;
  if (optionalSize < 2 || optional > size - optionalSize) return table;
  const uint16_t magic = Get16(data + optional);
  if (magic != 0x10B && magic != 0x20B) return table;
  const int64_t countAt = magic == 0x10B ? 92 : 108;
  const int64_t entryAt = countAt + 4 + 8 * 4;  // data directory 4
  if (optionalSize < entryAt + 8 || Get32(data + optional + countAt) <= 4) return table;
  table.entryPos = optional + entryAt;
  table.offset = Get32(data + table.entryPos);
  table.length = Get32(data + table.entryPos + 4);
  return table;
}

// Where the payload ends: where a certificate table begins that a PE image
// names and that ends the file, as signing leaves it; otherwise `size`.
// The comment, the archive and the seal all end here.
inline int64_t PayloadEnd(const unsigned char* data, int64_t size) {
  const CCertificateTable table = FindCertificateTable(data, size);
  if (table.entryPos < 0 || table.length == 0) return size;
  if (table.offset <= table.entryPos || static_cast<int64_t>(table.offset) + table.length != size) return size;
  return table.offset;
}

}  // namespace zipfmt
