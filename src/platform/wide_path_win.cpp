#include "platform/wide_path_win.h"

#include <windows.h>

#include <vector>

namespace platform {

std::wstring WidePath(const char* path) {
  if (path == nullptr) return std::wstring();
  const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (units <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], units);
  wide.resize(static_cast<size_t>(units) - 1);
  if (wide.size() < MAX_PATH || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  const bool drive = wide.size() > 2 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
  const bool share = wide.compare(0, 2, L"\\\\") == 0;
  if (!drive && !share) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::vector<wchar_t> full(needed);
  const DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return wide;
  const std::wstring resolved(full.data(), n);
  return share ? L"\\\\?\\UNC\\" + resolved.substr(2) : L"\\\\?\\" + resolved;
}

bool WideToAnsiExactly(const std::wstring& wide, std::string* out) {
  out->clear();
  if (wide.empty()) return true;
  BOOL lossy = FALSE;
  const int length = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &lossy);
  if (bytes <= 0 || lossy) return false;
  out->resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &(*out)[0], bytes, nullptr, &lossy);
  return !lossy;
}

}  // namespace platform
