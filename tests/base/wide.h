// Helpers for writing UTF-16 literals in the tests: u"" literals are
// char16_t, the texts use WChar16 (uint16_t) units of the same layout.
#pragma once

#include <string>

#include "base/text.h"

inline const WChar16* W(const char16_t* text) { return reinterpret_cast<const WChar16*>(text); }

inline std::u16string U16(const CWideText& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.GetString()),
                        static_cast<size_t>(text.GetLength()));
}
