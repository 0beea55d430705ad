#include "zunpack/pe_resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <unordered_map>

#include <zlib.h>

#include "base/bounds.h"
#include "base/little_endian.h"

namespace zunpack {
namespace {

const unsigned char* At(const std::string& s, size_t at) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}
uint32_t Get16(const std::string& s, size_t at) { return little_endian::Get16(At(s, at)); }
uint32_t Get32(const std::string& s, size_t at) { return little_endian::Get32(At(s, at)); }
unsigned char* At(std::string* s, size_t at) { return reinterpret_cast<unsigned char*>(&(*s)[0]) + at; }
void Set16(std::string* s, size_t at, uint32_t v) { little_endian::Put16(At(s, at), static_cast<uint16_t>(v)); }
void Set32(std::string* s, size_t at, uint32_t v) { little_endian::Put32(At(s, at), v); }

using bounds::Within;
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// ---------------------------------------------------------------------------
// BMP files.

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr int64_t kMaxSide = 32767;
// The colour-space tags of a V4/V5 header that refer to profile bytes
// elsewhere in the file.
constexpr uint32_t kProfileLinked = 0x4C494E4B;    // 'LINK'
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
constexpr uint32_t kSrgb = 0x73524742;             // 'sRGB'

// ---------------------------------------------------------------------------
// PE images.

constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kMinFileAlignment = 512;
constexpr uint32_t kMaxFileAlignment = 64 * 1024;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kCertificateDirectory = 4;
constexpr uint32_t kSectionFlags = 0x40000040;  // initialised data, readable
constexpr uint32_t kSubdirectoryFlag = 0x80000000;
constexpr uint32_t kNamedFlag = 0x80000000;
constexpr int kTreeDepth = 3;  // type, name, language
constexpr size_t kMaxTreeEntries = 65536;
// Keeps every offset of the rewritten tree far inside 32 bits.
constexpr uint64_t kMaxResourceBytes = uint64_t{1} << 30;

struct CSection {
  size_t header;  // file offset of its section header
  uint32_t va;
  uint32_t virtualSize;
  uint32_t rawSize;
  uint32_t rawOffset;
};

struct CPeLayout {
  size_t optional = 0;
  bool wide = false;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  size_t sectionCountAt = 0;
  size_t sectionTable = 0;
  size_t directories = 0;  // file offset of the data directory
  uint32_t directoryCount = 0;
  std::vector<CSection> sections;

  size_t DirectoryAt(uint32_t index) const { return directories + 8 * static_cast<size_t>(index); }
};

bool ReadLayout(const std::string& image, CPeLayout* layout, std::string* error) {
  const uint64_t size = image.size();
  if (size < 64 || image[0] != 'M' || image[1] != 'Z') {
    *error = "not a PE program image (no MZ header)";
    return false;
  }
  const uint64_t pe = Get32(image, 60);
  if (!Within(pe, 24, size) || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    *error = "not a PE program image (no PE signature)";
    return false;
  }
  const size_t coff = pe + 4;
  const uint32_t sectionCount = Get16(image, coff + 2);
  const uint32_t optionalSize = Get16(image, coff + 16);
  layout->optional = coff + 20;
  if (optionalSize < 96 || !Within(layout->optional, optionalSize, size)) {
    *error = "the PE optional header is missing or cut short";
    return false;
  }
  const uint32_t magic = Get16(image, layout->optional);
  if (magic != 0x10B && magic != 0x20B) {
    *error = "the PE optional header has an unknown magic number";
    return false;
  }
  layout->wide = magic == 0x20B;
  layout->sectionAlignment = Get32(image, layout->optional + 32);
  layout->fileAlignment = Get32(image, layout->optional + 36);
  layout->sizeOfHeaders = Get32(image, layout->optional + 60);
  const size_t countAt = layout->wide ? 108 : 92;
  if (optionalSize < countAt + 4) {
    *error = "the PE optional header has no data directory";
    return false;
  }
  layout->directories = layout->optional + countAt + 4;
  layout->directoryCount = std::min<uint32_t>(Get32(image, layout->optional + countAt),
                                              static_cast<uint32_t>((optionalSize - countAt - 4) / 8));
  layout->sectionCountAt = coff + 2;
  layout->sectionTable = layout->optional + optionalSize;
  if (!Within(layout->sectionTable, uint64_t{sectionCount} * kSectionHeaderSize, size)) {
    *error = "the PE section table lies beyond the end of the file";
    return false;
  }
  layout->sections.clear();
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t h = layout->sectionTable + i * kSectionHeaderSize;
    CSection s{h, Get32(image, h + 12), Get32(image, h + 8), Get32(image, h + 16), Get32(image, h + 20)};
    if (s.rawSize != 0 && !Within(s.rawOffset, s.rawSize, size)) {
      *error = "section " + std::to_string(i + 1) + "'s data (PointerToRawData " + Hex(s.rawOffset) +
               ", SizeOfRawData " + Hex(s.rawSize) + ") lies beyond the end of the file";
      return false;
    }
    layout->sections.push_back(s);
  }
  return true;
}

// The header fields that the Windows loader insists on, each checked on
// its own so that the message names the one that is wrong: an image
// outside them would not start, and a huge alignment would blow the
// rewritten image up to gigabytes.
bool CheckLoadable(const CPeLayout& layout, uint64_t size, std::string* error) {
  const uint32_t fileAlignment = layout.fileAlignment;
  if (!IsPowerOfTwo(fileAlignment) || fileAlignment < kMinFileAlignment || fileAlignment > kMaxFileAlignment) {
    *error = "its FileAlignment is " + Hex(fileAlignment) + "; Windows loads a power of two from 512 to 64 KiB";
    return false;
  }
  if (!IsPowerOfTwo(layout.sectionAlignment) || layout.sectionAlignment < fileAlignment) {
    *error = "its SectionAlignment is " + Hex(layout.sectionAlignment) +
             "; Windows loads a power of two no smaller than the FileAlignment (" + Hex(fileAlignment) + ")";
    return false;
  }
  if (layout.sizeOfHeaders > size) {
    *error = "its SizeOfHeaders is " + Hex(layout.sizeOfHeaders) + ", beyond the end of the file at " + Hex(size);
    return false;
  }
  return true;
}

// The file offset of `length` bytes at `rva`, and how many bytes of the
// same section follow it in the file; false when they are not all in one
// section's file data.
bool MapRva(const CPeLayout& layout, uint32_t rva, uint32_t length, uint64_t* offset, uint64_t* available) {
  for (const CSection& s : layout.sections) {
    if (rva < s.va) continue;
    const uint64_t into = rva - s.va;
    if (!Within(into, length, s.rawSize)) continue;
    *offset = s.rawOffset + into;
    *available = s.rawSize - into;
    return true;
  }
  return false;
}

// The resource tree, read whole: directories own their entries, an entry
// holds either a subdirectory or a leaf's data.
struct CTreeDir;
struct CTreeEntry {
  CResourceId id;
  std::unique_ptr<CTreeDir> dir;  // null for a leaf
  std::string data;
  uint32_t codePage = 0;
};
struct CTreeDir {
  uint32_t characteristics = 0;
  uint32_t timeDateStamp = 0;
  uint32_t version = 0;  // major and minor, as stored
  std::vector<CTreeEntry> entries;
};

class CTreeReader {
 public:
  CTreeReader(const std::string& image, const CPeLayout& layout, uint64_t base, uint64_t limit)
      : m_image(image), m_layout(layout), m_base(base), m_limit(limit) {}

  bool ReadDir(uint64_t offset, int depth, CTreeDir* dir, std::string* error) {
    if (!Within(offset, 16, m_limit)) return Damaged("a directory lies outside the section", error);
    const size_t at = m_base + offset;
    dir->characteristics = Get32(m_image, at);
    dir->timeDateStamp = Get32(m_image, at + 4);
    dir->version = Get32(m_image, at + 8);
    const uint64_t count = uint64_t{Get16(m_image, at + 12)} + Get16(m_image, at + 14);
    if (!Within(offset + 16, count * 8, m_limit)) return Damaged("a directory's entries lie outside the section", error);
    m_entries += count;
    if (m_entries > kMaxTreeEntries) return Damaged("the tree has too many entries", error);
    for (uint64_t i = 0; i < count; ++i) {
      const size_t e = at + 16 + 8 * i;
      const uint32_t name = Get32(m_image, e);
      const uint32_t target = Get32(m_image, e + 4);
      CTreeEntry entry;
      if (!ReadId(name, &entry.id, error)) return false;
      const bool isDir = (target & kSubdirectoryFlag) != 0;
      if (isDir != (depth + 1 < kTreeDepth)) {
        return Damaged("it is not the usual tree of type, name and language", error);
      }
      if (isDir) {
        entry.dir = std::make_unique<CTreeDir>();
        if (!ReadDir(target & ~kSubdirectoryFlag, depth + 1, entry.dir.get(), error)) return false;
      } else if (!ReadLeaf(target, &entry, error)) {
        return false;
      }
      dir->entries.push_back(std::move(entry));
    }
    return true;
  }

 private:
  bool Damaged(const char* what, std::string* error) {
    *error = std::string("the image's resource tree is damaged: ") + what;
    return false;
  }

  bool ReadId(uint32_t field, CResourceId* id, std::string* error) {
    if ((field & kNamedFlag) == 0) {
      id->id = static_cast<uint16_t>(field & 0xFFFF);
      return true;
    }
    const uint64_t offset = field & ~kNamedFlag;
    if (!Within(offset, 2, m_limit)) return Damaged("a name lies outside the section", error);
    const uint32_t length = Get16(m_image, m_base + offset);
    if (!Within(offset + 2, uint64_t{length} * 2, m_limit)) return Damaged("a name lies outside the section", error);
    id->named = true;
    for (uint32_t i = 0; i < length; ++i) {
      id->name.push_back(static_cast<char16_t>(Get16(m_image, m_base + offset + 2 + 2 * i)));
    }
    return true;
  }

  bool ReadLeaf(uint64_t offset, CTreeEntry* entry, std::string* error) {
    if (!Within(offset, 16, m_limit)) return Damaged("a data entry lies outside the section", error);
    const size_t at = m_base + offset;
    const uint32_t rva = Get32(m_image, at);
    const uint32_t size = Get32(m_image, at + 4);
    entry->codePage = Get32(m_image, at + 8);
    uint64_t dataOffset = 0, available = 0;
    if (!MapRva(m_layout, rva, size, &dataOffset, &available)) {
      return Damaged("a resource's data lies outside the image's sections", error);
    }
    m_dataBytes += size;
    if (m_dataBytes > kMaxResourceBytes) return Damaged("its resources add up to more than 1 GiB", error);
    entry->data = m_image.substr(dataOffset, size);
    return true;
  }

  const std::string& m_image;
  const CPeLayout& m_layout;
  uint64_t m_base;
  uint64_t m_limit;
  uint64_t m_entries = 0;
  uint64_t m_dataBytes = 0;
};

// Reads the image's tree into *root; an image without a resource
// directory gives an empty root. *section is the index of the section that
// holds the tree, or -1.
bool ReadTree(const std::string& image, const CPeLayout& layout, CTreeDir* root, int* section, std::string* error) {
  *section = -1;
  if (layout.directoryCount <= kResourceDirectory) return true;
  const uint32_t rva = Get32(image, layout.DirectoryAt(kResourceDirectory));
  const uint32_t size = Get32(image, layout.DirectoryAt(kResourceDirectory) + 4);
  if (rva == 0 && size == 0) return true;
  uint64_t base = 0, available = 0;
  if (!MapRva(layout, rva, 16, &base, &available)) {
    *error = "the image's resource directory lies outside its sections";
    return false;
  }
  for (size_t i = 0; i < layout.sections.size(); ++i) {
    const CSection& s = layout.sections[i];
    if (rva >= s.va && rva - s.va < s.rawSize) *section = static_cast<int>(i);
  }
  CTreeReader reader(image, layout, base, available);
  return reader.ReadDir(0, 0, root, error);
}

void Flatten(const CTreeDir& root, std::vector<CResource>* out) {
  for (const CTreeEntry& type : root.entries) {
    for (const CTreeEntry& name : type.dir->entries) {
      for (const CTreeEntry& language : name.dir->entries) {
        CResource r;
        r.type = type.id;
        r.name = name.id;
        r.language = language.id.id;
        r.codePage = language.codePage;
        r.data = language.data;
        out->push_back(std::move(r));
      }
    }
  }
}

// The entry numbered `id` of `dir`, made (an empty directory, in number
// order after the named entries) when it is not there.
CTreeEntry& EntryFor(CTreeDir* dir, uint16_t id) {
  auto it = dir->entries.begin();
  for (; it != dir->entries.end(); ++it) {
    if (it->id.named) continue;
    if (it->id.id == id) return *it;
    if (it->id.id > id) break;
  }
  CTreeEntry entry;
  entry.id.id = id;
  entry.dir = std::make_unique<CTreeDir>();
  return *dir->entries.insert(it, std::move(entry));
}

// Lays the tree out as the linkers do: every directory, breadth first,
// then the names, the data entries and the data, each resource's data on
// an 8-byte boundary. Data entries hold RVAs, counted from `rva`.
std::string WriteTree(const CTreeDir& root, uint32_t rva) {
  std::vector<const CTreeDir*> dirs{&root};
  for (size_t i = 0; i < dirs.size(); ++i) {
    for (const CTreeEntry& e : dirs[i]->entries) {
      if (e.dir) dirs.push_back(e.dir.get());
    }
  }
  std::unordered_map<const CTreeDir*, uint32_t> dirOffset;
  std::unordered_map<const CTreeEntry*, uint32_t> nameOffset, leafOffset, dataOffset;
  uint32_t at = 0;
  for (const CTreeDir* d : dirs) {
    dirOffset[d] = at;
    at += 16 + 8 * static_cast<uint32_t>(d->entries.size());
  }
  for (const CTreeDir* d : dirs) {
    for (const CTreeEntry& e : d->entries) {
      if (!e.id.named) continue;
      nameOffset[&e] = at;
      at += 2 + 2 * static_cast<uint32_t>(e.id.name.size());
    }
  }
  at = static_cast<uint32_t>(AlignUp(at, 4));
  for (const CTreeDir* d : dirs) {
    for (const CTreeEntry& e : d->entries) {
      if (e.dir) continue;
      leafOffset[&e] = at;
      at += 16;
    }
  }
  for (const CTreeDir* d : dirs) {
    for (const CTreeEntry& e : d->entries) {
      if (e.dir) continue;
      at = static_cast<uint32_t>(AlignUp(at, 8));
      dataOffset[&e] = at;
      at += static_cast<uint32_t>(e.data.size());
    }
  }

  std::string out(at, '\0');
  for (const CTreeDir* d : dirs) {
    const size_t base = dirOffset[d];
    uint32_t named = 0;
    for (const CTreeEntry& e : d->entries) named += e.id.named ? 1 : 0;
    Set32(&out, base, d->characteristics);
    Set32(&out, base + 4, d->timeDateStamp);
    Set32(&out, base + 8, d->version);
    Set16(&out, base + 12, named);
    Set16(&out, base + 14, static_cast<uint32_t>(d->entries.size()) - named);
    size_t slot = base + 16;
    for (const CTreeEntry& e : d->entries) {
      Set32(&out, slot, e.id.named ? (nameOffset[&e] | kNamedFlag) : e.id.id);
      Set32(&out, slot + 4, e.dir ? (dirOffset[e.dir.get()] | kSubdirectoryFlag) : leafOffset[&e]);
      slot += 8;
      if (e.id.named) {
        const size_t n = nameOffset[&e];
        Set16(&out, n, static_cast<uint32_t>(e.id.name.size()));
        for (size_t i = 0; i < e.id.name.size(); ++i) Set16(&out, n + 2 + 2 * i, e.id.name[i]);
      }
      if (!e.dir) {
        const size_t leaf = leafOffset[&e];
        Set32(&out, leaf, rva + dataOffset[&e]);
        Set32(&out, leaf + 4, static_cast<uint32_t>(e.data.size()));
        Set32(&out, leaf + 8, e.codePage);
        out.replace(dataOffset[&e], e.data.size(), e.data);
      }
    }
  }
  return out;
}

bool SameId(const CResourceId& a, const CResourceId& b) {
  return a.named == b.named && (a.named ? a.name == b.name : a.id == b.id);
}

// The rewritten image, read as ListResources reads it, must hold exactly
// the tree that was meant to be written.
bool ReadsBack(const std::string& image, const CTreeDir& written, std::string* error) {
  std::vector<CResource> expected, found;
  Flatten(written, &expected);
  CPeLayout layout;
  CTreeDir root;
  int section = -1;
  std::string why;
  if (ReadLayout(image, &layout, &why) && ReadTree(image, layout, &root, &section, &why)) {
    Flatten(root, &found);
    bool same = expected.size() == found.size();
    for (size_t i = 0; same && i < found.size(); ++i) {
      same = SameId(expected[i].type, found[i].type) && SameId(expected[i].name, found[i].name) &&
             expected[i].language == found[i].language && expected[i].codePage == found[i].codePage &&
             expected[i].data == found[i].data;
    }
    if (same) return true;
    why = "it holds other resources than were written";
  }
  *error = "the rewritten resource tree does not read back (" + why + ")";
  return false;
}

bool AddResourcesUnguarded(std::string* image, const std::vector<CNewResource>& added, std::string* error) {
  CPeLayout layout;
  if (!ReadLayout(*image, &layout, error)) return false;
  if (layout.directoryCount <= kResourceDirectory) {
    *error = "the image's data directory has no resource entry";
    return false;
  }
  if (layout.directoryCount > kCertificateDirectory &&
      Get32(*image, layout.DirectoryAt(kCertificateDirectory) + 4) != 0) {
    *error = "the image is signed; a new resource would break its signature";
    return false;
  }
  if (!CheckLoadable(layout, image->size(), error)) return false;
  CTreeDir root;
  int oldSection = -1;
  if (!ReadTree(*image, layout, &root, &oldSection, error)) return false;

  // Room for one more section header between the table and the first
  // section's data; the bytes there must be unused.
  const size_t newHeader = layout.sectionTable + layout.sections.size() * kSectionHeaderSize;
  uint64_t firstData = layout.sizeOfHeaders;
  for (const CSection& s : layout.sections) {
    if (s.rawSize != 0) firstData = std::min<uint64_t>(firstData, s.rawOffset);
  }
  bool room = newHeader + kSectionHeaderSize <= firstData && layout.sections.size() < 0xFFFF;
  for (size_t i = 0; room && i < kSectionHeaderSize; ++i) room = (*image)[newHeader + i] == 0;
  if (!room) {
    *error = "the image has no room for another section header";
    return false;
  }

  uint64_t va = AlignUp(layout.sizeOfHeaders, layout.sectionAlignment);
  for (const CSection& s : layout.sections) {
    // Past both sizes: a section whose file data is longer than its
    // memory size still claims those addresses when the tree is read.
    const uint64_t extent = std::max(s.virtualSize, s.rawSize);
    va = std::max(va, AlignUp(uint64_t{s.va} + extent, layout.sectionAlignment));
  }

  uint64_t addedBytes = 0;
  for (const CNewResource& r : added) {
    addedBytes += r.data.size();
    if (addedBytes > kMaxResourceBytes) {
      *error = "the new resources come to more than 1 GiB";
      return false;
    }
    CTreeEntry& name = EntryFor(EntryFor(&root, r.type).dir.get(), r.id);
    name.dir = std::make_unique<CTreeDir>();
    CTreeEntry language;
    language.id.id = r.language;
    language.data = r.data;
    name.dir->entries.push_back(std::move(language));
  }

  const std::string tree = WriteTree(root, static_cast<uint32_t>(va));
  const uint64_t rawOffset = AlignUp(image->size(), layout.fileAlignment);
  const uint64_t rawSize = AlignUp(tree.size(), layout.fileAlignment);
  const uint64_t sizeOfImage = AlignUp(va + tree.size(), layout.sectionAlignment);
  if (rawOffset + rawSize > 0xFFFFFFFFu || sizeOfImage > 0xFFFFFFFFu) {
    *error = "the image would grow beyond 4 GiB";
    return false;
  }

  std::string out = *image;
  out.resize(rawOffset, '\0');
  out += tree;
  out.resize(rawOffset + rawSize, '\0');
  out.replace(newHeader, 8, std::string(".rsrc\0\0\0", 8));
  Set32(&out, newHeader + 8, static_cast<uint32_t>(tree.size()));
  Set32(&out, newHeader + 12, static_cast<uint32_t>(va));
  Set32(&out, newHeader + 16, static_cast<uint32_t>(rawSize));
  Set32(&out, newHeader + 20, static_cast<uint32_t>(rawOffset));
  Set32(&out, newHeader + 36, kSectionFlags);
  if (oldSection >= 0 && out.compare(layout.sections[oldSection].header, 8, std::string(".rsrc\0\0\0", 8)) == 0) {
    out.replace(layout.sections[oldSection].header, 8, ".oldrsrc");
  }
  Set16(&out, layout.sectionCountAt, static_cast<uint32_t>(layout.sections.size() + 1));
  const size_t opt = layout.optional;
  Set32(&out, opt + 8, Get32(out, opt + 8) + static_cast<uint32_t>(rawSize));
  Set32(&out, opt + 56, static_cast<uint32_t>(sizeOfImage));
  Set32(&out, layout.DirectoryAt(kResourceDirectory), static_cast<uint32_t>(va));
  Set32(&out, layout.DirectoryAt(kResourceDirectory) + 4, static_cast<uint32_t>(tree.size()));
  if (Get32(out, opt + 64) != 0) Set32(&out, opt + 64, PeChecksum(out, opt + 64));
  if (!ReadsBack(out, root, error)) return false;
  *image = std::move(out);
  return true;
}

}  // namespace

bool BitmapResourceFromBmp(const std::string& bmp, std::string* resource, std::string* error) {
  resource->clear();
  const uint64_t size = bmp.size();
  if (size < kFileHeaderSize + kCoreHeaderSize || bmp[0] != 'B' || bmp[1] != 'M') {
    *error = "not a BMP file (it does not start with \"BM\")";
    return false;
  }
  const uint64_t bitsOffset = Get32(bmp, 10);
  const uint32_t headerSize = Get32(bmp, kFileHeaderSize);
  const bool core = headerSize == kCoreHeaderSize;
  if (!core && headerSize != kInfoHeaderSize && headerSize != 52 && headerSize != 56 &&
      headerSize != kV4HeaderSize && headerSize != kV5HeaderSize) {
    *error = "the BMP header has an unknown size (" + std::to_string(headerSize) + " bytes)";
    return false;
  }
  if (!Within(kFileHeaderSize, headerSize, size)) {
    *error = "the BMP file is cut short in its header";
    return false;
  }
  const size_t h = kFileHeaderSize;
  int64_t width, height;
  uint32_t planes, bitCount, compression = kRgb, colorsUsed = 0, imageSize = 0;
  if (core) {
    width = Get16(bmp, h + 4);
    height = Get16(bmp, h + 6);
    planes = Get16(bmp, h + 8);
    bitCount = Get16(bmp, h + 10);
  } else {
    width = static_cast<int32_t>(Get32(bmp, h + 4));
    height = static_cast<int32_t>(Get32(bmp, h + 8));
    planes = Get16(bmp, h + 12);
    bitCount = Get16(bmp, h + 14);
    compression = Get32(bmp, h + 16);
    imageSize = Get32(bmp, h + 20);
    colorsUsed = Get32(bmp, h + 32);
  }
  const bool topDown = height < 0;
  const int64_t rows = topDown ? -height : height;
  if (width <= 0 || rows == 0 || width > kMaxSide || rows > kMaxSide) {
    *error = "the BMP picture is " + std::to_string(width) + " x " + std::to_string(rows) +
             " pixels; a splash picture has 1 to 32767 pixels each way";
    return false;
  }
  if (planes != 1) {
    *error = "the BMP header gives " + std::to_string(planes) + " planes, not 1";
    return false;
  }
  const bool depthOk = core ? (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24)
                            : (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                               bitCount == 24 || bitCount == 32);
  if (!depthOk) {
    *error = "the BMP picture has " + std::to_string(bitCount) + " bits per pixel, which Windows cannot load";
    return false;
  }
  const bool rle = compression == kRle8 || compression == kRle4;
  const bool compressionOk = compression == kRgb || (compression == kRle8 && bitCount == 8) ||
                             (compression == kRle4 && bitCount == 4) ||
                             (compression == kBitFields && (bitCount == 16 || bitCount == 32));
  if (!compressionOk) {
    *error = compression == 4 || compression == 5
                 ? "the BMP file holds a JPEG or PNG picture; give an uncompressed or RLE bitmap"
                 : "the BMP file uses compression " + std::to_string(compression) + " with " +
                       std::to_string(bitCount) + " bits per pixel, which Windows cannot load";
    return false;
  }
  if (rle && topDown) {
    *error = "the BMP file is run-length encoded and top-down, which Windows cannot load";
    return false;
  }

  // What follows the header in the resource: the bit masks of a 40-byte
  // header with bit fields, then the colour table.
  const uint64_t masks = (!core && headerSize == kInfoHeaderSize && compression == kBitFields) ? 12 : 0;
  uint64_t colors = colorsUsed;
  if (bitCount <= 8) {
    const uint64_t most = uint64_t{1} << bitCount;
    if (colors == 0) colors = most;
    if (colors > most) {
      *error = "the BMP colour table has " + std::to_string(colors) + " entries, more than " +
               std::to_string(bitCount) + " bits per pixel can use";
      return false;
    }
  } else if (colors > 256) {
    *error = "the BMP colour table has " + std::to_string(colors) + " entries";
    return false;
  }
  const uint64_t table = masks + colors * (core ? 3 : 4);
  const uint64_t tableEnd = kFileHeaderSize + headerSize + table;
  if (tableEnd > size) {
    *error = "the BMP file is cut short in its colour table";
    return false;
  }
  if (bitsOffset < tableEnd || bitsOffset > size) {
    *error = "the BMP file's pixel offset does not lie after its colour table and inside the file";
    return false;
  }
  const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
  const uint64_t bits = rle ? imageSize : stride * static_cast<uint64_t>(rows);
  if (rle && bits == 0) {
    *error = "the run-length encoded BMP file does not give the size of its pixel data";
    return false;
  }
  if (!Within(bitsOffset, bits, size)) {
    *error = "the BMP file is cut short: its pixels need " + std::to_string(bits) + " bytes, it holds " +
             std::to_string(size - bitsOffset);
    return false;
  }

  std::string out = bmp.substr(kFileHeaderSize, headerSize + table);
  // A colour profile elsewhere in the file does not travel with the
  // resource: the picture is taken as sRGB.
  if (headerSize >= kV4HeaderSize) {
    const uint32_t space = Get32(out, 56);
    if (space == kProfileLinked || space == kProfileEmbedded) Set32(&out, 56, kSrgb);
    if (headerSize >= kV5HeaderSize) {
      Set32(&out, 112, 0);
      Set32(&out, 116, 0);
    }
  }
  if (topDown) {
    // Bitmap resources are loaded bottom-up only: flip the rows.
    Set32(&out, 8, static_cast<uint32_t>(rows));
    for (int64_t row = rows - 1; row >= 0; --row) out.append(bmp, bitsOffset + row * stride, stride);
  } else {
    out.append(bmp, bitsOffset, bits);
  }
  *resource = std::move(out);
  return true;
}

bool ListResources(const std::string& image, std::vector<CResource>* resources, std::string* error) {
  resources->clear();
  try {
    CPeLayout layout;
    if (!ReadLayout(image, &layout, error)) return false;
    CTreeDir root;
    int section = -1;
    if (!ReadTree(image, layout, &root, &section, error)) return false;
    Flatten(root, resources);
    return true;
  } catch (const std::exception& e) {
    *error = std::string("reading the image's resources failed: ") + e.what();
    return false;
  }
}

bool AddResources(std::string* image, const std::vector<CNewResource>& resources, std::string* error) {
  try {
    return AddResourcesUnguarded(image, resources, error);
  } catch (const std::exception& e) {
    *error = std::string("rewriting the image's resources failed: ") + e.what();
    return false;
  }
}

bool CheckLoadableImage(const std::string& image, std::string* error) {
  CPeLayout layout;
  return ReadLayout(image, &layout, error) && CheckLoadable(layout, image.size(), error);
}

bool AddResource(std::string* image, uint16_t type, uint16_t id, const std::string& data, std::string* error) {
  try {
    return AddResourcesUnguarded(image, {CNewResource{type, id, 0, data}}, error);
  } catch (const std::exception& e) {
    *error = std::string("rewriting the image's resources failed: ") + e.what();
    return false;
  }
}

namespace {

void PutBig32(std::string* s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s->push_back(static_cast<char>(v >> shift));
}

void PutChunk(std::string* png, const char* type, const std::string& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  *png += body;
  PutBig32(png, static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// One channel of a bit-field pixel, scaled to 8 bits.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint32_t field = mask >> shift;
  const uint64_t value = (pixel & mask) >> shift;
  return static_cast<uint32_t>(value * 255 / field);
}

}  // namespace

bool PngFromBmp(const std::string& bmp, std::string* png, std::string* error) {
  png->clear();
  try {
    std::string dib;
    if (!BitmapResourceFromBmp(bmp, &dib, error)) return false;
    // The resource is checked and bottom-up: header, masks, colours, rows.
    const uint32_t headerSize = Get32(dib, 0);
    const bool core = headerSize == kCoreHeaderSize;
    const uint32_t width = core ? Get16(dib, 4) : Get32(dib, 4);
    const uint32_t height = core ? Get16(dib, 6) : Get32(dib, 8);
    const uint32_t bitCount = core ? Get16(dib, 10) : Get16(dib, 14);
    const uint32_t compression = core ? kRgb : Get32(dib, 16);
    if (compression == kRle4 || compression == kRle8) {
      *error = "the BMP file is run-length encoded; the linux launcher takes an uncompressed BMP, or a "
               "PNG, GIF or JPEG";
      return false;
    }
    if (uint64_t{width} * height > (uint64_t{16} << 20)) {
      *error = "the picture has more than 16 million pixels";
      return false;
    }
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    size_t table = headerSize;
    if (compression == kBitFields) {
      const size_t at = headerSize == kInfoHeaderSize ? headerSize : 40;
      for (int i = 0; i < 3; ++i) masks[i] = Get32(dib, at + 4 * i);
      if (headerSize == kInfoHeaderSize) table += 12;
    }
    const size_t entrySize = core ? 3 : 4;
    const uint32_t colorsUsed = core ? 0 : Get32(dib, 32);
    const uint64_t colors = bitCount <= 8 ? (colorsUsed != 0 ? colorsUsed : (1u << bitCount)) : colorsUsed;
    const size_t bits = table + colors * entrySize;
    const uint64_t stride = (uint64_t{width} * bitCount + 31) / 32 * 4;

    std::string raw;
    raw.reserve((uint64_t{width} * 3 + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
      raw.push_back(0);  // filter: none
      const size_t row = bits + (height - 1 - y) * stride;
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t r, g, b;
        if (bitCount <= 8) {
          const uint64_t bit = uint64_t{x} * bitCount;
          const unsigned char byte = static_cast<unsigned char>(dib[row + bit / 8]);
          const uint32_t index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
          // An index past the table shows black, as Windows does.
          if (index >= colors) {
            r = g = b = 0;
          } else {
            const size_t c = table + index * entrySize;
            b = static_cast<unsigned char>(dib[c]);
            g = static_cast<unsigned char>(dib[c + 1]);
            r = static_cast<unsigned char>(dib[c + 2]);
          }
        } else if (bitCount == 24) {
          const size_t p = row + x * 3;
          b = static_cast<unsigned char>(dib[p]);
          g = static_cast<unsigned char>(dib[p + 1]);
          r = static_cast<unsigned char>(dib[p + 2]);
        } else {
          const uint32_t pixel = bitCount == 16 ? Get16(dib, row + x * 2) : Get32(dib, row + x * 4);
          r = Channel(pixel, masks[0]);
          g = Channel(pixel, masks[1]);
          b = Channel(pixel, masks[2]);
        }
        raw.push_back(static_cast<char>(r));
        raw.push_back(static_cast<char>(g));
        raw.push_back(static_cast<char>(b));
      }
    }

    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK) {
      *error = "the picture cannot be compressed";
      return false;
    }
    packed.resize(packedSize);
    std::string header;
    PutBig32(&header, width);
    PutBig32(&header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, no filter choice, no interlace
    *png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", std::string());
    return true;
  } catch (const std::exception& e) {
    *error = std::string("converting the BMP picture failed: ") + e.what();
    png->clear();
    return false;
  }
}

// The sum of the file's 16-bit little-endian words with carries folded back
// in, the checksum field left out, plus the file's length.
uint32_t PeChecksum(const std::string& file, size_t checksumAt) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i == checksumAt || i == checksumAt + 2) continue;
    uint32_t word = static_cast<unsigned char>(file[i]);
    if (i + 1 < file.size()) word |= static_cast<uint32_t>(static_cast<unsigned char>(file[i + 1])) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + file.size());
}

bool WritePeChecksum(std::string* file, std::string* error) {
  CPeLayout layout;
  if (!ReadLayout(*file, &layout, error)) return false;
  // The field's offset is even, so it is two whole words of the sum.
  const size_t at = layout.optional + 64;
  Set32(file, at, PeChecksum(*file, at));
  return true;
}

}  // namespace zunpack
