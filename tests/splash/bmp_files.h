// BMP files of every layout the packer accepts, written independently of
// the packer, with the colour that each pixel should show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace splashtest {

struct CBmpCase {
  const char* what;
  uint32_t headerSize = 40;  // 12, 40, 108 or 124
  int32_t width = 7;
  int32_t height = 5;        // negative: top-down rows
  uint16_t bitCount = 24;    // 8 (a palette) or 24 or 32
  uint32_t compression = 0;  // 0, 1 (RLE8, 8 bits) or 3 (bit fields, 32 bits)
  uint32_t gap = 0;          // unused bytes between the colour table and the pixels
  uint32_t colorSpace = 0x73524742;  // 'sRGB'; 'MBED' asks for an embedded profile (V5)
};

inline void Put(std::string* s, size_t at, uint64_t value, int bytes) {
  if (s->size() < at + bytes) s->resize(at + bytes, '\0');
  for (int i = 0; i < bytes; ++i) (*s)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint32_t PaletteColor(uint32_t index) {  // 0xRRGGBB
  return ((index * 7) & 0xFF) << 16 | ((index * 3) & 0xFF) << 8 | (255 - index);
}
inline uint32_t PaletteIndex(int x, int y) { return static_cast<uint32_t>(x + 3 * y) & 0xFF; }

// The colour (0xRRGGBB) that the picture shows at column x, row y (row 0 at
// the top).
inline uint32_t ExpectedColor(const CBmpCase& bmpCase, int x, int y) {
  if (bmpCase.bitCount == 8) return PaletteColor(PaletteIndex(x, y));
  return static_cast<uint32_t>((x * 40) & 0xFF) << 16 | static_cast<uint32_t>((y * 60) & 0xFF) << 8 | 0x80;
}

inline std::string MakeBmp(const CBmpCase& bmpCase) {
  const int rows = bmpCase.height < 0 ? -bmpCase.height : bmpCase.height;
  const bool core = bmpCase.headerSize == 12;
  std::string header(bmpCase.headerSize, '\0');
  Put(&header, 0, bmpCase.headerSize, 4);
  if (core) {
    Put(&header, 4, bmpCase.width, 2);
    Put(&header, 6, rows, 2);
    Put(&header, 8, 1, 2);
    Put(&header, 10, bmpCase.bitCount, 2);
  } else {
    Put(&header, 4, static_cast<uint32_t>(bmpCase.width), 4);
    Put(&header, 8, static_cast<uint32_t>(bmpCase.height), 4);
    Put(&header, 12, 1, 2);
    Put(&header, 14, bmpCase.bitCount, 2);
    Put(&header, 16, bmpCase.compression, 4);
    if (bmpCase.headerSize >= 108) {
      Put(&header, 40, 0x00FF0000, 4);
      Put(&header, 44, 0x0000FF00, 4);
      Put(&header, 48, 0x000000FF, 4);
      Put(&header, 56, bmpCase.colorSpace, 4);
      if (bmpCase.headerSize >= 124 && bmpCase.colorSpace == 0x4D424544) {
        Put(&header, 112, 0x10000, 4);  // a profile far behind the pixels
        Put(&header, 116, 0x100, 4);
      }
    }
  }
  std::string table;
  if (!core && bmpCase.headerSize == 40 && bmpCase.compression == 3) {
    Put(&table, 0, 0x00FF0000, 4);
    Put(&table, 4, 0x0000FF00, 4);
    Put(&table, 8, 0x000000FF, 4);
  }
  if (bmpCase.bitCount == 8) {
    const size_t entry = core ? 3 : 4;
    const size_t start = table.size();
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t c = PaletteColor(i);
      Put(&table, start + i * entry, c, 3);  // blue, green, red
      if (entry == 4) table.push_back('\0');
    }
  }

  std::string pixels;
  const size_t stride = (static_cast<size_t>(bmpCase.width) * bmpCase.bitCount + 31) / 32 * 4;
  for (int fileRow = 0; fileRow < rows; ++fileRow) {
    const int y = bmpCase.height < 0 ? fileRow : rows - 1 - fileRow;
    if (bmpCase.compression == 1) {
      for (int x = 0; x < bmpCase.width; ++x) {
        pixels.push_back('\1');
        pixels.push_back(static_cast<char>(PaletteIndex(x, y)));
      }
      pixels.append("\0\0", 2);  // end of line
      continue;
    }
    std::string row(stride, '\0');
    for (int x = 0; x < bmpCase.width; ++x) {
      if (bmpCase.bitCount == 8) {
        row[x] = static_cast<char>(PaletteIndex(x, y));
      } else {
        const size_t bytes = bmpCase.bitCount / 8;
        Put(&row, x * bytes, ExpectedColor(bmpCase, x, y), static_cast<int>(bytes));
      }
    }
    pixels += row;
  }
  if (bmpCase.compression == 1) pixels.append("\0\1", 2);  // end of bitmap
  if (!core) Put(&header, 20, bmpCase.compression == 1 ? pixels.size() : 0, 4);

  std::string file = "BM";
  const size_t bitsOffset = 14 + header.size() + table.size() + bmpCase.gap;
  Put(&file, 2, bitsOffset + pixels.size(), 4);
  Put(&file, 10, bitsOffset, 4);
  file += header;
  file += table;
  file.append(bmpCase.gap, '\x5A');
  file += pixels;
  return file;
}

// One file of each layout.
inline std::vector<CBmpCase> AcceptedBmps() {
  std::vector<CBmpCase> cases;
  cases.push_back({"24 bits, bottom-up"});
  CBmpCase s{"24 bits, top-down"};
  s.height = -5;
  cases.push_back(s);
  s = {"8 bits with a palette and a gap before the pixels"};
  s.bitCount = 8;
  s.gap = 10;
  cases.push_back(s);
  s = {"8 bits, run-length encoded"};
  s.bitCount = 8;
  s.compression = 1;
  cases.push_back(s);
  s = {"core header, 24 bits"};
  s.headerSize = 12;
  cases.push_back(s);
  s = {"32 bits with bit fields after an info header"};
  s.bitCount = 32;
  s.compression = 3;
  cases.push_back(s);
  s = {"V5 header, 32 bits, embedded colour profile"};
  s.headerSize = 124;
  s.bitCount = 32;
  s.compression = 3;
  s.colorSpace = 0x4D424544;
  cases.push_back(s);
  return cases;
}

}  // namespace splashtest
