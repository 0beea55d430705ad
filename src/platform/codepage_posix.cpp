// UTF-8 <-> UTF-16 by hand, so that the result does not depend on the C
// library's locale. Ill-formed UTF-8 is replaced as Unicode recommends: each
// maximal subpart of an ill-formed sequence (the longest prefix that could
// still have begun a valid sequence, or else one byte) becomes one U+FFFD.
#include "platform/codepage.h"

#include <climits>
#include <cstring>

namespace platform {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one code point from [p, end), p < end. Stores the count of bytes
// consumed in *used and returns the code point, or U+FFFD when ill-formed.
uint32_t DecodeUtf8(const unsigned char* p, const unsigned char* end, int* used) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    *used = 1;
    return b;
  }
  int trail;
  uint32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the first trail byte
  if (b >= 0xC2 && b <= 0xDF) {
    trail = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    trail = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    trail = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    // A stray trail byte, an overlong two-byte lead (C0, C1) or F5..FF.
    *used = 1;
    return kReplacement;
  }
  int n = 1;
  for (int i = 0; i < trail; ++i) {
    if (p + n >= end) {
      *used = n;
      return kReplacement;
    }
    const unsigned char t = p[n];
    if (t < lo || t > hi) {
      *used = n;
      return kReplacement;
    }
    cp = (cp << 6) | (t & 0x3F);
    ++n;
    lo = 0x80;
    hi = 0xBF;
  }
  *used = n;
  return cp;
}

// Counts the input of the "-1" form: the text and its terminating zero.
template <typename T>
int TerminatedLength(const T* in) {
  int n = 0;
  while (in[n] != 0) ++n;
  return n + 1;
}

}  // namespace

int NarrowToUtf16(const char* in, int inLen, uint16_t* out, int outSize) {
  if (in == nullptr || inLen == 0 || inLen < -1 || outSize < 0) return 0;
  if (inLen == -1) inLen = TerminatedLength(in);
  const bool measure = out == nullptr || outSize == 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const unsigned char* end = p + inLen;
  int written = 0;
  while (p < end) {
    int used = 0;
    const uint32_t cp = DecodeUtf8(p, end, &used);
    p += used;
    const int units = cp >= 0x10000 ? 2 : 1;
    if (!measure) {
      if (written + units > outSize) return 0;
      if (units == 2) {
        const uint32_t v = cp - 0x10000;
        out[written] = static_cast<uint16_t>(0xD800 | (v >> 10));
        out[written + 1] = static_cast<uint16_t>(0xDC00 | (v & 0x3FF));
      } else {
        out[written] = static_cast<uint16_t>(cp);
      }
    }
    written += units;
  }
  return written;
}

int Utf16ToNarrow(const uint16_t* in, int inLen, char* out, int outSize) {
  if (in == nullptr || inLen == 0 || inLen < -1 || outSize < 0) return 0;
  if (inLen == -1) inLen = TerminatedLength(in);
  const bool measure = out == nullptr || outSize == 0;
  int written = 0;
  for (int i = 0; i < inLen; ++i) {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < inLen && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;  // a lone surrogate
    }
    unsigned char bytes[4];
    int n;
    if (cp < 0x80) {
      bytes[0] = static_cast<unsigned char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    if (written > INT_MAX - 4) return 0;  // the count would not fit the result
    if (!measure) {
      if (written + n > outSize) return 0;
      std::memcpy(out + written, bytes, static_cast<size_t>(n));
    }
    written += n;
  }
  return written;
}

}  // namespace platform
