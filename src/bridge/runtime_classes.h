// The launcher's four Java runtime classes (com/tarnwick/zun:
// KorvaneClassLoader, Handler, Handler$1, SplashScreen), compiled from
// src/bridge/java at build time, which every generated executable carries
// at the top level of its archive. The class loader has class-file version
// 46.0, the other three 45.3.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (archive entry name with "/" separators, class file bytes), in a fixed
// order: KorvaneClassLoader, Handler, Handler$1, SplashScreen.
std::vector<std::pair<std::string, std::string>> RuntimeClassEntries();
