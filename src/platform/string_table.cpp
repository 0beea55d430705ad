// The part of the string tables shared by both platforms.
#include "platform/string_table.h"

#include <cstring>

#include "base/ascii.h"

namespace platform {
namespace {

// Whether the `length` bytes of `text` spell `name`, ASCII case ignored.
bool EqualsNoCase(const char* text, int length, const char* name) {
  const size_t n = std::strlen(name);
  return n == static_cast<size_t>(length) && ascii::EqualNoCase(text, name, n);
}

}  // namespace

uint16_t LanguageForLocale(const char* localeName) {
  constexpr uint16_t kEnglish = 1033, kTraditional = 1028, kSimplified = 2052;
  if (localeName == nullptr) return kEnglish;
  // language[_territory][.codeset][@modifier]; '-' is accepted as well.
  int language = 0;
  while (localeName[language] != '\0' && localeName[language] != '_' &&
         localeName[language] != '-' && localeName[language] != '.' &&
         localeName[language] != '@')
    ++language;
  if (!EqualsNoCase(localeName, language, "zh")) return kEnglish;
  if (localeName[language] != '_' && localeName[language] != '-') return kSimplified;
  const char* territory = localeName + language + 1;
  int length = 0;
  while (territory[length] != '\0' && territory[length] != '.' && territory[length] != '@')
    ++length;
  if (EqualsNoCase(territory, length, "tw") || EqualsNoCase(territory, length, "hk"))
    return kTraditional;
  return kSimplified;
}

}  // namespace platform
