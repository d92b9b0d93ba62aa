/*
 * Looks up an RCDATA resource by name and returns a view of its bytes inside the loaded module;
 * nothing is copied or freed, so the module must stay loaded.
 */
#include "app/win32/image_resource.h"

namespace velt {

std::span<const uint8_t> ImageResource(HMODULE Module) { return ProgramResource(L"RC_DANE", Module); }

std::span<const uint8_t> ProgramResource(const wchar_t* Name, HMODULE Module) {
  HRSRC found = FindResourceW(Module, Name, MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return {};
  HGLOBAL loaded = LoadResource(Module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const uint8_t*>(bytes), static_cast<size_t>(SizeofResource(Module, found))};
}

}  // namespace velt
