// The part of the string tables shared by both platforms.
#include "platform/string_table.h"

namespace platform {
namespace {

bool EqualsNoCase(const char* text, int length, const char* ascii) {
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ascii[i]) return false;
  }
  return ascii[length] == '\0';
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
