// Record layouts of the ZIP format, as the reader uses them. Private to the
// archive module: offsets are from the start of each record, all fields are
// little-endian.
#pragma once
#include <cstdint>

#include "base/little_endian.h"

namespace zipfmt {

using little_endian::Get16;
using little_endian::Get32;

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
// The end record sits within the last 22 + 65,535 bytes (maximal comment).
constexpr int kEndSearchWindow = kEndSize + 0xFFFF;

// ZIP64 end-of-central-directory locator, 20 bytes right before the end
// record when the archive needs ZIP64 fields.
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr int kZip64LocatorSize = 20;

// Central directory file header.
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr int kCentralSize = 46;
constexpr int kCentralFlags = 8;
constexpr int kCentralMethod = 10;
constexpr int kCentralCrc = 16;
constexpr int kCentralCompressedSize = 20;
constexpr int kCentralUncompressedSize = 24;
constexpr int kCentralNameLength = 28;
constexpr int kCentralExtraLength = 30;
constexpr int kCentralCommentLength = 32;
constexpr int kCentralLocalOffset = 42;

// Local file header.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr int kLocalSize = 30;
constexpr int kLocalNameLength = 26;
constexpr int kLocalExtraLength = 28;

// General-purpose flag bits.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;

// Compression methods.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

}  // namespace zipfmt
