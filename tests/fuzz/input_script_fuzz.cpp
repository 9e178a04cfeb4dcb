// Arbitrary bytes as an input script file, read through the program's own path. Every line a strict
// reading understands must give its event, exactly; lines only a looser reading might take may give
// one each at most; the events come out in time order. The script ends at a NUL byte, as the text
// reader does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_platform.h"
#include "os_input.h"

namespace {

using Event = std::tuple<uint32_t, bool, uint8_t>;

std::vector<std::string> tokens_of(const std::string& line) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string::npos) break;
    const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    tokens.push_back(line.substr(start, end - start));
    at = end;
  }
  return tokens;
}

bool digits(const std::string& s, size_t most) {
  return !s.empty() && s.size() <= most && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Line { blank, event, unknown };

// "<ms> down|up <code>" with plain decimal numbers, the code 1 to 255 without a leading zero.
Line strict_read(std::string line, Event* event) {
  const size_t hash = line.find('#');
  if (hash != std::string::npos) line.resize(hash);
  const std::vector<std::string> t = tokens_of(line);
  if (t.empty()) return Line::blank;
  if (t.size() != 3 || !digits(t[0], 9) || (t[1] != "down" && t[1] != "up") || !digits(t[2], 3) || t[2][0] == '0')
    return Line::unknown;
  const long code = std::strtol(t[2].c_str(), nullptr, 10);
  if (code > 255) return Line::unknown;
  *event = Event{static_cast<uint32_t>(std::strtoul(t[0].c_str(), nullptr, 10)), t[1] == "down",
                 static_cast<uint8_t>(code)};
  return Line::event;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_scratch_enter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_file_write("keys.txt", data, size)) return 0;
  const int n = os_input_script_load_file("keys.txt");
  if (n < 0) std::abort();  // a readable file of fuzzer size is always used
  std::vector<Event> kept;
  Event e;
  while (os_input_script_event_get(kept.size(), &std::get<0>(e), &std::get<1>(e), &std::get<2>(e))) kept.push_back(e);
  if (kept.size() != static_cast<size_t>(n)) std::abort();
  for (size_t i = 0; i < kept.size(); ++i) {
    if (std::get<2>(kept[i]) == 0) std::abort();
    if (i > 0 && std::get<0>(kept[i - 1]) > std::get<0>(kept[i])) std::abort();
  }
  const std::string text(reinterpret_cast<const char*>(data), std::find(data, data + size, 0) - data);
  std::vector<Event> strict;
  size_t unknown = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    switch (strict_read(text.substr(at, end - at), &e)) {
      case Line::event: strict.push_back(e); break;
      case Line::unknown: ++unknown; break;
      case Line::blank: break;
    }
    at = end + 1;
  }
  std::vector<Event> sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  std::sort(strict.begin(), strict.end());
  if (!std::includes(sorted.begin(), sorted.end(), strict.begin(), strict.end())) std::abort();
  if (kept.size() > strict.size() + unknown) std::abort();
  os_input_script_clear();
  return 0;
}
