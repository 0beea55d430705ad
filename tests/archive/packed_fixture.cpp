#include "archive/packed_fixture.h"

#include "archive/test_files.h"
#include "platform/process.h"
#include "zunpack/packer.h"

namespace ziptest {

std::string PackExecutable(const Entries& entries, std::string* error) {
  static const std::string image = ReadFileBytes(platform::ExecutablePath());
  zunpack::CPackage package;
  package.SetTemplateBytes(image);
  for (const auto& entry : entries) package.AddEntry(entry.first, entry.second);
  package.AddConfigLine("mainclass Lumenfold");
  std::string out;
  if (!package.Build(&out, error)) out.clear();
  return out;
}

}  // namespace ziptest
