// The settings-file parser on arbitrary bytes: it must refuse or read every input
// in bounded time and memory, and what it says must hold together: a refusal names
// a line inside the file, and every value it read can be found by its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/posix/registry_file.h"
#include "platform/posix/settings_file.h"

namespace registry_file = vesk::platform::registry_file;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  registry_file::ParseError error;
  const auto values = registry_file::ParseKey(bytes, vesk::platform::settings_file::kKeyPath, &error);
  if (!values) {
    // Lines are counted in the decoded text, which has at most one line per byte.
    if (error.message.empty() || error.line > size + 1) std::abort();
    return 0;
  }
  for (const registry_file::Value& value : values->All()) {
    const registry_file::Value* found = values->Find(value.name);
    if (found == nullptr || found->data != value.data || found->isString != value.isString) std::abort();
  }
  return 0;
}
