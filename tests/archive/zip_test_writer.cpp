#include "archive/zip_test_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ziptest {
namespace {

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace

std::string Deflate(const std::string& data, int level) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  return out;
}

uint32_t Crc32(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string Archive::Build() const {
  std::string zip, dir;
  for (const Entry& e : entries) {
    const std::string payload = e.rawData ? *e.rawData : e.method == 8 ? Deflate(e.data) : e.data;
    const uint32_t crc = e.crc ? *e.crc : Crc32(e.data);
    const uint32_t csize = e.compressedSize ? *e.compressedSize : static_cast<uint32_t>(payload.size());
    const uint32_t usize = e.uncompressedSize ? *e.uncompressedSize : static_cast<uint32_t>(e.data.size());
    const uint32_t offset = e.localOffset ? *e.localOffset : static_cast<uint32_t>(zip.size());

    Put32(zip, e.badLocalSignature ? 0x04034b51 : 0x04034b50);
    Put16(zip, 20);
    Put16(zip, e.flags);
    Put16(zip, e.method);
    Put32(zip, 0);  // time and date
    Put32(zip, crc);
    Put32(zip, zip64 ? 0xFFFFFFFFu : csize);
    Put32(zip, zip64 ? 0xFFFFFFFFu : usize);
    Put16(zip, e.localNameLength ? *e.localNameLength : static_cast<uint32_t>(e.name.size()));
    Put16(zip, zip64 ? 20 : 0);
    zip += e.name;
    if (zip64) {
      Put16(zip, 1);
      Put16(zip, 16);
      Put64(zip, usize);
      Put64(zip, csize);
    }
    zip += payload;

    Put32(dir, 0x02014b50);
    Put16(dir, 20);
    Put16(dir, 20);
    Put16(dir, e.flags);
    Put16(dir, e.method);
    Put32(dir, 0);
    Put32(dir, crc);
    Put32(dir, zip64 ? 0xFFFFFFFFu : csize);
    Put32(dir, zip64 ? 0xFFFFFFFFu : usize);
    Put16(dir, e.nameLength ? *e.nameLength : static_cast<uint32_t>(e.name.size()));
    Put16(dir, zip64 ? 28 : 0);  // extra
    Put16(dir, 0);  // comment
    Put16(dir, 0);  // disk
    Put16(dir, 0);  // internal attributes
    Put32(dir, 0);  // external attributes
    Put32(dir, zip64 ? 0xFFFFFFFFu : offset);
    dir += e.name;
    if (zip64) {
      Put16(dir, 1);
      Put16(dir, 24);
      Put64(dir, usize);
      Put64(dir, csize);
      Put64(dir, offset);
    }
  }
  const uint32_t dirOffsetValue = dirOffset ? *dirOffset : static_cast<uint32_t>(zip.size());
  const uint32_t dirSizeValue = dirSize ? *dirSize : static_cast<uint32_t>(dir.size());
  const uint32_t countValue = count ? *count : static_cast<uint32_t>(entries.size());
  zip += dir;
  if (zip64) {
    const uint64_t record = zip.size();
    Put32(zip, 0x06064b50);
    Put64(zip, 44);
    Put16(zip, 45);
    Put16(zip, 45);
    Put32(zip, disk);
    Put32(zip, disk);
    Put64(zip, zip64Count ? *zip64Count : countValue);
    Put64(zip, zip64Count ? *zip64Count : countValue);
    Put64(zip, dirSizeValue);
    Put64(zip, dirOffsetValue);
    Put32(zip, 0x07064b50);
    Put32(zip, 0);
    Put64(zip, zip64RecordOffset ? *zip64RecordOffset : record);
    Put32(zip, 1);
  }
  if (zip64Locator) {
    Put32(zip, 0x07064b50);
    Put32(zip, 0);
    Put32(zip, 0);
    Put32(zip, 0);
    Put32(zip, 1);
  }
  Put32(zip, 0x06054b50);
  Put16(zip, disk);
  Put16(zip, disk);
  Put16(zip, zip64 ? 0xFFFF : countValue);
  Put16(zip, zip64 ? 0xFFFF : countValue);
  Put32(zip, zip64 ? 0xFFFFFFFFu : dirSizeValue);
  Put32(zip, zip64 ? 0xFFFFFFFFu : dirOffsetValue);
  Put16(zip, static_cast<uint32_t>(comment.size()));
  zip += comment;
  return prefix + zip;
}

std::string Filler(uint32_t seed, size_t size) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // Half the bytes come from a 16-letter alphabet: deflate halves them.
    out[i] = (i & 1) ? static_cast<char>('a' + ((x >> 24) & 15)) : static_cast<char>(x >> 24);
  }
  return out;
}

}  // namespace ziptest

namespace ziptest {

std::string LargeJarName(int jar) {
  char name[32];
  std::snprintf(name, sizeof name, "lib/j%03d.jar", jar);
  return name;
}

std::string LargeEntryName(int entry) {
  return "com/example/p" + std::to_string(entry % 7) + "/C" + std::to_string(entry) + ".class";
}

std::string LargeEntry(int jar, int entry, size_t entrySize) {
  return Filler(static_cast<uint32_t>(jar * 100003 + entry), entrySize + static_cast<size_t>(entry % 13));
}

std::string LargeJar(int jar, int entries, size_t entrySize) {
  Archive a;
  a.Add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n");
  for (int e = 0; e < entries; ++e) {
    Entry x;
    x.name = LargeEntryName(e);
    x.data = LargeEntry(jar, e, entrySize);
    x.rawData = Deflate(x.data, 1);
    a.entries.push_back(std::move(x));
  }
  return a.Build();
}

}  // namespace ziptest
