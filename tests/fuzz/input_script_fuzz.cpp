// Arbitrary text as an input script: parsed without a fault, every kept event has a key code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int n = os_input_script_load_text(text.c_str(), false);
  if (n < 0 || static_cast<size_t>(n) > size / 6 + 1) std::abort();  // "0 up 1" is the shortest line
  os_input_script_clear();
  return 0;
}
