// A small ZIP writer for the archive tests. It writes well-formed archives by
// default, and every field that a hostile archive could lie about can be
// overridden, so that each malformed case is built from readable values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

// The raw deflate stream of `data` (no zlib header).
std::string Deflate(const std::string& data, int level = 6);
uint32_t Crc32(const std::string& data);

struct Entry {
  std::string name;  // as stored; "/" stays "/"
  std::string data;  // the uncompressed content
  uint16_t method = 8;
  uint16_t flags = 0;
  // Overrides of what is written; unset fields get their true values.
  std::optional<std::string> rawData;  // the bytes written as the entry's data
  std::optional<uint32_t> crc;
  std::optional<uint32_t> compressedSize;
  std::optional<uint32_t> uncompressedSize;
  std::optional<uint32_t> localOffset;      // in the central header
  std::optional<uint16_t> nameLength;       // in the central header
  std::optional<uint16_t> localNameLength;  // in the local header
  bool badLocalSignature = false;
};

struct Archive {
  std::vector<Entry> entries;
  std::string prefix;   // bytes before the archive (a program image)
  std::string comment;  // after the end record
  std::optional<uint16_t> count;
  std::optional<uint32_t> dirSize;
  std::optional<uint32_t> dirOffset;
  uint16_t disk = 0;
  bool zip64Locator = false;  // a ZIP64 locator in front of the end record
  // A ZIP64 archive: every size and offset in a ZIP64 extra field, the
  // classic end record saturated, the figures in a ZIP64 end record.
  bool zip64 = false;
  std::optional<uint64_t> zip64Count;       // in the ZIP64 end record
  std::optional<uint64_t> zip64RecordOffset;  // in the locator

  Archive& Add(const std::string& name, const std::string& data, uint16_t method = 8) {
    Entry e;
    e.name = name;
    e.data = data;
    e.method = method;
    entries.push_back(e);
    return *this;
  }
  // Every offset inside counts from the archive's first byte, after prefix.
  std::string Build() const;
};

// Bytes that differ from run to run only by `seed`, compressible about 2:1.
std::string Filler(uint32_t seed, size_t size);

}  // namespace ziptest

namespace ziptest {

// The jars of the large payload of the size test and the benchmark: jar
// number `jar` (named LargeJarName) holds `entries` deflated entries of about
// `entrySize` bytes (LargeEntry) and a manifest.
std::string LargeJar(int jar, int entries, size_t entrySize);
std::string LargeJarName(int jar);
std::string LargeEntryName(int entry);
std::string LargeEntry(int jar, int entry, size_t entrySize);

}  // namespace ziptest
