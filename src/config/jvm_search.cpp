// Finding the Java runtime's VM library.
#include "config/config_internal.h"

#include <string>
#include <vector>

#include "base/ascii.h"
#include "platform/dir_search.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/runtime_layout.h"
#include "platform/trace.h"

namespace {

const char* const kJavaSoftKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char* const kIbmKey = "SOFTWARE\\IBM\\Java2 Runtime Environment";

// The VM library under one runtime home, searched in the platform's runtime
// sub-folders and one level below each; empty when none holds it.
CText FindInRuntimeHome(const CText& home) {
  if (home.GetLength() == 0) return CText();
  platform::Trace("runtime home %s: looking for %s", home.GetString(), platform::kJvmLibraryName);
  CText base = home;
  const char last = base.GetAt(base.GetLength() - 1, 0);
  if (last != '\\' && last != '/') base.Append(&platform::kPathSeparator, 1);
  const CText separator(&platform::kPathSeparator, 1);

  for (int s = 0; s < platform::kJvmHomeSubfolderCount; ++s) {
    const CText folder = base + platform::kJvmHomeSubfolders[s];
    const CText direct = folder + platform::kJvmLibraryName;
    if (FileExists(direct.GetString())) return direct;
    // Any sub-folder may hold it (client, server, classic...): the first in
    // the platform's listing order that does wins. Paths stay as formed,
    // "..\" included.
    platform::CDirSearch search;
    if (!search.First((folder + "*.*").GetString())) continue;
    do {
      if (!search.IsFolder() || search.Name() == "." || search.Name() == "..") continue;
      const CText candidate = folder + search.Name().c_str() + separator + platform::kJvmLibraryName;
      if (FileExists(candidate.GetString())) return candidate;
    } while (search.Next());
  }
  platform::Trace("runtime home %s: no %s in it or its sub-folders", home.GetString(), platform::kJvmLibraryName);
  return CText();
}

// Source "s": the JavaSoft key, then the platform's default runtime homes
// (none on Windows, where the registry is the system's record of them).
CText FindSystemDefault() {
  CText found = FindInRegistry(kJavaSoftKey);
  if (found.GetLength() > 0) return found;
  for (const std::string& home : platform::DefaultRuntimeHomes()) {
    found = FindInRuntimeHome(home.c_str());
    if (found.GetLength() > 0) return found;
  }
  return CText();
}

}  // namespace

CText CLaunchConfig::FindJvmLibrary() const {
  CText order = GetValue("jre_order", false);
  bool named = false;
  for (int32_t i = 0; i < order.GetLength(); ++i) {
    char* c = order.GetData() + i;
    *c = ascii::ToLower(*c);
    if (*c == 'c' || *c == 's' || *c == 'i' || *c == 'e') named = true;
  }
  if (!named) order = platform::kDefaultJreOrder;
  platform::Trace("runtime search order: %s", order.GetString());

  for (int32_t i = 0; i < order.GetLength(); ++i) {
    CText found;
    switch (order.GetAt(i, 0)) {
      case 'c': {
        const CText value = ExpandVariables(GetValue("jvmdll", false));
        if (value.GetLength() == 0) {
          platform::Trace("runtime source c (jvmdll): not configured");
          break;
        }
        const CText path = ResolvePath(*this, value);
        if (FileExists(path.GetString())) found = path;
        else platform::Trace("runtime source c (jvmdll): %s is no file", path.GetString());
        break;
      }
      case 's':
        platform::Trace("runtime source s: the system default");
        found = FindSystemDefault();
        break;
      case 'i':
        found = FindInRegistry(kIbmKey);
        break;
      case 'e':
        platform::Trace("runtime source e: JRE_HOME, JAVA_HOME");
        found = FindInEnvironment();
        break;
      default:
        break;  // a space, a comma or another letter names no source
    }
    if (found.GetLength() > 0) {
      platform::Trace("runtime found: %s", found.GetString());
      return found;
    }
  }
  platform::Trace("runtime: none found");
  return CText();
}

CText FindInRegistry(const CText& keyPath) {
  std::string version;
  if (!platform::ReadMachineRegistryText(keyPath.GetString(), "CurrentVersion", &version)) {
    platform::Trace("registry %s: no CurrentVersion", keyPath.GetString());
    return CText();
  }
  const CText versionKey = keyPath + "\\" + version.c_str();
  std::string library;
  if (!platform::ReadMachineRegistryText(versionKey.GetString(), "RuntimeLib", &library)) return CText();
  // The registry's path is taken as written: neither expanded nor resolved.
  if (!FileExists(library.c_str())) {
    platform::Trace("registry %s: RuntimeLib %s is no file", versionKey.GetString(), library.c_str());
    return CText();
  }
  return CText(library.c_str());
}

CText FindInEnvironment() {
  static const char* const kVariables[] = {"JRE_HOME", "JAVA_HOME"};
  for (const char* variable : kVariables) {
    std::string home;
    if (!platform::GetEnv(variable, &home) || home.empty()) {
      platform::Trace("%s: not set", variable);
      continue;
    }
    const CText found = FindInRuntimeHome(home.c_str());
    if (found.GetLength() > 0) return found;
  }
  return CText();
}
