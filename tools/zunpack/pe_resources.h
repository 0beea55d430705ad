// The splash picture of a generated Windows executable: a BMP file turned
// into a bitmap resource, and the resources of a PE program image rewritten
// to hold it.
//
// The image's resource tree (type, name, language) is read whole, the new
// resource put into it, and the tree written again, directories and data,
// into a new section ".rsrc" appended after the image's last section, in
// file and in memory. The resource data directory then points to it. The
// section that held the old tree stays where it is, renamed ".oldrsrc":
// nothing else in the image moves, so code, exports, imports and
// relocations are untouched. The image grows by the new section; its end
// as read from its headers is the new file end.
//
// Nothing here throws; every failure comes back as a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zunpack {

constexpr uint16_t kResourceTypeBitmap = 2;     // RT_BITMAP
constexpr uint16_t kResourceTypeStringTable = 6;  // RT_STRING
constexpr uint16_t kResourceTypeIcon = 3;        // RT_ICON
constexpr uint16_t kResourceTypeGroupIcon = 14;  // RT_GROUP_ICON
constexpr uint16_t kResourceTypeVersion = 16;    // RT_VERSION
constexpr uint16_t kResourceTypeManifest = 24;   // RT_MANIFEST
constexpr uint16_t kSplashBitmapResource = 100;

// Checks that `bmp` is a BMP file that Windows can load as a bitmap
// resource and gives the resource's bytes: the file without its 14-byte
// file header, with the colour table and the pixels right after the info
// header. Accepted: the core, info and V2 to V5 headers; 1, 4, 8, 16, 24 and
// 32 bits per pixel; uncompressed, bit fields, and RLE4/RLE8; bottom-up or
// top-down rows (RLE only bottom-up; top-down rows are turned bottom-up,
// the only order in which Windows loads a bitmap resource); at most 32767
// pixels each way. False with a message that says what is wrong.
[[nodiscard]] bool BitmapResourceFromBmp(const std::string& bmp, std::string* resource, std::string* error);

// The same BMP file as a PNG (8-bit RGB), for the linux launcher, whose
// runtime splash library reads no BMP. Takes what BitmapResourceFromBmp
// takes except run-length encoding, up to 16 million pixels; a 32-bit
// pixel's fourth byte is ignored, as Windows ignores it. False with a
// message otherwise.
[[nodiscard]] bool PngFromBmp(const std::string& bmp, std::string* png, std::string* error);

// A resource name or type: a number, or a string (UTF-16 units).
struct CResourceId {
  bool named = false;
  uint16_t id = 0;
  std::u16string name;
};

// One resource of an image, as its tree holds it.
struct CResource {
  CResourceId type;
  CResourceId name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::string data;
};

// Every resource of the PE image `image`, in tree order. An image without
// a resource directory has none. False with a message when the image is
// not a PE image or its resource tree is damaged.
[[nodiscard]] bool ListResources(const std::string& image, std::vector<CResource>* resources,
                                 std::string* error);

// Checks the header fields of the PE image `image` that Windows insists on
// when it loads a program: FileAlignment a power of two from 512 to 64 KiB,
// SectionAlignment a power of two no smaller, SizeOfHeaders and every
// section's data inside the file. False with a message naming the field.
[[nodiscard]] bool CheckLoadableImage(const std::string& image, std::string* error);

// Puts `data` into the image's resources as type `type`, number `id`,
// language neutral (0), in place of every language of that type and id,
// and rewrites the image as described above. False with a message, and the
// image unchanged, when the image is not a loadable PE image (as
// CheckLoadableImage) that can take another section (no room for its
// header, a signed image), its tree is damaged, or the rewritten tree would
// not read back as written.
[[nodiscard]] bool AddResource(std::string* image, uint16_t type, uint16_t id, const std::string& data,
                               std::string* error);

// Several resources at once, into one new section (AddResource for each
// would leave a section per call). Later entries replace earlier ones of
// the same type and id.
struct CNewResource {
  uint16_t type;
  uint16_t id;
  uint16_t language;
  std::string data;
};
[[nodiscard]] bool AddResources(std::string* image, const std::vector<CNewResource>& resources,
                                std::string* error);

// Rewriting the resources keeps a checksum right when the image has one
// and leaves the field 0 otherwise. WritePeChecksum puts the checksum of
// the whole file there, the bytes after the image included; it is the
// last change to a file, since it covers every other byte. PeChecksum gives the value with the 4 bytes at
// `checksumAt` (an even offset) left out.
uint32_t PeChecksum(const std::string& file, size_t checksumAt);
[[nodiscard]] bool WritePeChecksum(std::string* file, std::string* error);

}  // namespace zunpack
