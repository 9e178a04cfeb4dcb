#include "picture_tools.h"

#include <cstdlib>

#include "bit_fixture.h"

bool tool_run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> file_vector(const std::string& name) {
  const std::string s = file_bytes(name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> picture_rgba(int width, int height) {
  std::vector<uint8_t> out;
  uint32_t seed = 12345;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      seed = seed * 1103515245 + 12345;
      const uint8_t noise = uint8_t(seed >> 16);
      uint8_t r, g, b;
      if (x < width / 3) {  // ramps
        r = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
        g = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
        b = uint8_t((x + y) * 7);
      } else if (x < 2 * width / 3) {  // flat blocks with hard edges
        const bool on = ((x / 4) + (y / 3)) & 1;
        r = on ? 230 : 20, g = on ? 40 : 200, b = on ? 90 : 160;
      } else {  // texture
        r = noise, g = uint8_t(noise ^ (x * 16)), b = uint8_t(255 - noise / 2);
      }
      out.insert(out.end(), {r, g, b, uint8_t(255 - (x * 9 + y * 5) % 256)});
    }
  return out;
}
