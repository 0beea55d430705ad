// Conversion between the narrow text of the platform and UTF-16.
//
// The narrow encoding is the ANSI code page on Windows (CP_ACP) and UTF-8
// elsewhere. Both functions follow the contract of the Windows conversion
// calls, so that callers are written once:
//  - inLen is a count of input units, or -1 for "up to and including the
//    terminating zero" (the zero is then converted and counted too);
//  - with out == nullptr or outSize == 0 the result is the number of output
//    units the whole input needs;
//  - otherwise at most outSize units are written and the result is the
//    number written, or 0 when the output does not fit.
// Input is never read past inLen. Malformed input (a lone surrogate, a
// truncated or overlong UTF-8 sequence) converts to U+FFFD, or "?" in
// narrow output where U+FFFD cannot be represented.
#pragma once
#include <cstdint>

namespace platform {

int NarrowToUtf16(const char* in, int inLen, uint16_t* out, int outSize);
int Utf16ToNarrow(const uint16_t* in, int inLen, char* out, int outSize);

}  // namespace platform
