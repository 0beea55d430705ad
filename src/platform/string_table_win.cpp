#include "platform/string_table.h"

#include <windows.h>

namespace platform {

bool FindStringTableBlock(int block, void* module, const uint16_t** units, int* count) {
  *units = nullptr;
  *count = 0;
  if (block <= 0 || block > 0xFFFF) return false;  // not a valid resource number
  HMODULE owner = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(owner, MAKEINTRESOURCEA(block), MAKEINTRESOURCEA(6) /* RT_STRING */);
  if (info == nullptr) return false;
  HGLOBAL loaded = LoadResource(owner, info);
  if (loaded == nullptr) return false;
  const void* data = LockResource(loaded);
  if (data == nullptr) return false;
  *units = static_cast<const uint16_t*>(data);
  *count = static_cast<int>(SizeofResource(owner, info) / 2);
  return true;
}

}  // namespace platform
