// The Windows resources zunpack builds from its inputs: the icon group of
// an .ico file, the version resource, and the check of a manifest file. The
// results go into the image through AddResources (zunpack/pe_resources.h).
//
// The inputs come from outside: every size and offset is checked before it
// is used. Nothing here throws; failures come back as a message.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zunpack/pe_resources.h"

namespace zunpack {

// The group the shell shows as the program's icon.
constexpr uint16_t kIconGroupResource = 1;
// The manifest the loader reads at process creation.
constexpr uint16_t kManifestResource = 1;
constexpr uint16_t kVersionResource = 1;
// US English, the language of the version strings' table.
constexpr uint16_t kLanguageEnglishUs = 0x0409;

// Checks an .ico file (a directory of 1 to 256 pictures, each a DIB without
// its file header or a PNG file, all inside the file) and gives one RT_ICON
// resource per picture, numbered 1..n, and the RT_GROUP_ICON directory
// kIconGroupResource that names them. False with a message saying what is
// wrong.
[[nodiscard]] bool IconResourcesFromIco(const std::string& ico, std::vector<CNewResource>* resources,
                                        std::string* error);

// The version resource for (key, value) pairs. Keys, ASCII case ignored:
// FileVersion, ProductVersion, ProductName, CompanyName, FileDescription,
// LegalCopyright, LegalTrademarks, OriginalFilename, InternalName,
// Comments, each at most once. FileVersion and ProductVersion are one to
// four numbers 0..65535 joined by "." and also fill the fixed part. Values
// are narrow text of the platform (platform/codepage.h), stored as UTF-16 in
// the US English, Unicode string table. False with a message for an unknown
// or repeated key, an empty value, a malformed version or a resource beyond
// 64 KiB.
[[nodiscard]] bool VersionResource(const std::vector<std::pair<std::string, std::string>>& values,
                                   std::string* resource, std::string* error);

// A manifest file as the loader takes it: UTF-8 (a byte-order mark
// allowed), no zero byte, an <assembly> element of the side-by-side
// namespace, at most 1 MiB. The loader refuses to start a program whose
// manifest it cannot parse, so what is plainly no manifest is refused here.
[[nodiscard]] bool CheckManifest(const std::string& manifest, std::string* error);

}  // namespace zunpack
