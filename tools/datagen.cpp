// datagen: draws the game's pictures into a working folder: the three font sheets, the six court
// backgrounds and the splash picture, all 8-bit PCX. Digits and titles are rasterised from a TrueType
// font with FreeType.
//
//   datagen TTF_FILE OUTPUT_FOLDER
//
// Palette index 0 is never painted visibly, and no colour is magenta: the 3D path treats both as
// transparent.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<Rgb, 256> palette{};
  Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint8_t clamp8(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

Rgb mix(Rgb a, Rgb b, double t) {
  return {clamp8(a.r + (b.r - a.r) * t), clamp8(a.g + (b.g - a.g) * t), clamp8(a.b + (b.b - a.b) * t)};
}

// Fills palette entries first..first+count-1 with a ramp from a to b.
void ramp(Picture& p, int first, int count, Rgb a, Rgb b) {
  for (int i = 0; i < count; ++i) p.palette[first + i] = mix(a, b, count > 1 ? double(i) / (count - 1) : 0.0);
}

void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// PCX version 5, 8 bits, one plane, run-length rows that never cross the row end, 256-colour palette.
bool pcx_write(const Picture& p, const std::string& path) {
  std::vector<uint8_t> out;
  out.push_back(10);
  out.push_back(5);
  out.push_back(1);
  out.push_back(8);
  put16(out, 0);
  put16(out, 0);
  put16(out, p.width - 1);
  put16(out, p.height - 1);
  put16(out, 72);
  put16(out, 72);
  out.insert(out.end(), 48, 0);
  out.push_back(0);
  out.push_back(1);
  put16(out, p.width);
  put16(out, 1);
  put16(out, 0);
  put16(out, 0);
  out.insert(out.end(), 54, 0);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = &p.pixels[static_cast<size_t>(y) * p.width];
    for (int x = 0; x < p.width;) {
      int run = 1;
      while (x + run < p.width && run < 63 && row[x + run] == row[x]) ++run;
      if (run > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(row[x]);
      x += run;
    }
  }
  out.push_back(0x0C);
  for (const Rgb& c : p.palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

// Coverage (0..255) of a text rendered at a pixel height, as a grey image of its own size.
struct Coverage {
  int width = 0, height = 0;
  std::vector<uint8_t> value;
  uint8_t at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : value[static_cast<size_t>(y) * width + x];
  }
};

FT_Library ft_library;
FT_Face ft_face;

Coverage text_render(const std::string& text, int pixel_height) {
  FT_Set_Pixel_Sizes(ft_face, 0, pixel_height);
  int ascender = static_cast<int>(ft_face->size->metrics.ascender >> 6);
  int descender = static_cast<int>(-(ft_face->size->metrics.descender >> 6));
  int pen = 0, left = 1 << 30, right = -(1 << 30);
  struct Glyph {
    std::vector<uint8_t> bits;
    int w, h, x, y;
  };
  std::vector<Glyph> glyphs;
  for (unsigned char ch : text) {
    if (FT_Load_Char(ft_face, ch, FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = ft_face->glyph;
    Glyph glyph{{}, static_cast<int>(g->bitmap.width), static_cast<int>(g->bitmap.rows), pen + g->bitmap_left,
                ascender - g->bitmap_top};
    for (int r = 0; r < glyph.h; ++r)
      for (int c = 0; c < glyph.w; ++c) glyph.bits.push_back(g->bitmap.buffer[r * g->bitmap.pitch + c]);
    if (glyph.w > 0) {
      left = std::min(left, glyph.x);
      right = std::max(right, glyph.x + glyph.w);
    }
    glyphs.push_back(std::move(glyph));
    pen += static_cast<int>(g->advance.x >> 6);
  }
  Coverage cov;
  if (right <= left) return cov;
  cov.width = right - left;
  cov.height = ascender + descender;
  cov.value.assign(static_cast<size_t>(cov.width) * cov.height, 0);
  for (const Glyph& g : glyphs)
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c) {
        int x = g.x - left + c, y = g.y + r;
        if (x < 0 || y < 0 || x >= cov.width || y >= cov.height) continue;
        uint8_t& v = cov.value[static_cast<size_t>(y) * cov.width + x];
        v = std::max(v, g.bits[static_cast<size_t>(r) * g.w + c]);
      }
  return cov;
}

// Bounds of the opaque part of a coverage image, rows only (the digits share one baseline).
void ink_rows(const Coverage& c, int* top, int* bottom) {
  *top = c.height;
  *bottom = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.at(x, y) >= 128) {
        *top = std::min(*top, y);
        *bottom = std::max(*bottom, y + 1);
      }
}

bool near_ink(const Coverage& c, int x, int y, int radius) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (dx * dx + dy * dy <= radius * radius + 1 && c.at(x + dx, y + dy) >= 128) return true;
  return false;
}

// Glyph pixels: fill by the vertical ramp (indices 1..8), a dark outline (index 9), else 0.
void glyph_paint(Picture& p, const Coverage& c, int ox, int oy, int top, int bottom) {
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      int px = ox + x, py = oy + y;
      if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
      if (c.at(x, y) >= 128) {
        double t = bottom > top ? double(y - top) / (bottom - top) : 0.0;
        p.at(px, py) = static_cast<uint8_t>(1 + std::clamp(static_cast<int>(t * 8), 0, 7));
      } else if (near_ink(c, x, y, 2)) {
        p.at(px, py) = 9;
      }
    }
}

// The big font: digits 0 to 9 in 32 x 32 cells side by side.
bool digits_draw(const std::string& folder) {
  Picture p(512, 32);
  ramp(p, 1, 8, {255, 120, 90}, {200, 0, 0});
  p.palette[9] = {70, 0, 0};
  for (int d = 0; d < 10; ++d) {
    Coverage c = text_render(std::string(1, static_cast<char>('0' + d)), 34);
    int top, bottom;
    ink_rows(c, &top, &bottom);
    int ox = 32 * d + (32 - c.width) / 2;
    int oy = (32 - (bottom - top)) / 2 - top;
    glyph_paint(p, c, ox, oy, top, bottom);
  }
  return pcx_write(p, folder + "/font/32x32red.pcx");
}

// The paddle: an 80 x 300 rounded bar shaded like a polished cylinder, in the top-left of the sheet.
bool paddle_draw(const std::string& folder) {
  Picture p(128, 512);
  ramp(p, 1, 32, {70, 78, 96}, {255, 255, 255});
  const int w = 80, h = 300, radius = 18;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int cx = std::clamp(x, radius, w - 1 - radius), cy = std::clamp(y, radius, h - 1 - radius);
      double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > radius * radius) continue;
      double u = (x + 0.5) / w * 2.0 - 1.0;         // -1 .. 1 across the bar
      double light = std::cos((u + 0.35) * 1.25);   // highlight left of the centre
      double edge = std::min({x, y, w - 1 - x, h - 1 - y}) < 3 ? 0.55 : 1.0;
      int level = static_cast<int>(std::clamp(light * edge, 0.0, 1.0) * 31.0 + 0.5);
      p.at(x, y) = static_cast<uint8_t>(1 + level);
    }
  return pcx_write(p, folder + "/font/pad.pcx");
}

// The ball: a lit yellow sphere in a 64 x 64 cell.
bool ball_draw(const std::string& folder) {
  Picture p(64, 64);
  ramp(p, 1, 24, {150, 90, 0}, {255, 225, 0});
  ramp(p, 25, 8, {255, 232, 40}, {255, 255, 220});
  const double r = 30.0, c = 31.5;
  const double lx = -0.45, ly = -0.55, lz = 0.70;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double nx = (x - c) / r, ny = (y - c) / r, d2 = nx * nx + ny * ny;
      if (d2 > 1.0) continue;
      double nz = std::sqrt(1.0 - d2);
      double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
      double shade = 0.25 + 0.75 * diffuse;
      double highlight = std::pow(std::max(0.0, diffuse), 24.0);
      int index = highlight > 0.25 ? 25 + std::clamp(static_cast<int>(highlight * 8), 0, 7)
                              : 1 + std::clamp(static_cast<int>(shade * 23.0 + 0.5), 0, 23);
      p.at(x, y) = static_cast<uint8_t>(index);
    }
  return pcx_write(p, folder + "/font/balle.pcx");
}

// A court: the base colour as a soft vertical gradient with a faint grain, a border and a dashed
// centre line. Indices 1..48 are the gradient, 49..56 the lines.
bool court_draw(const std::string& path, Rgb base, uint32_t seed) {
  Picture p(256, 256);
  Rgb dark = mix(base, {0, 0, 0}, 0.18), light = mix(base, {255, 255, 255}, 0.08);
  ramp(p, 1, 48, dark, light);
  ramp(p, 49, 8, mix(base, {255, 255, 255}, 0.22), mix(base, {255, 255, 255}, 0.32));
  uint32_t noise = seed;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      noise = noise * 1664525u + 1013904223u;
      int grain = static_cast<int>((noise >> 28) % 3) - 1;
      int level = std::clamp(y * 48 / 256 + grain, 0, 47);
      p.at(x, y) = static_cast<uint8_t>(1 + level);
      bool border = (x >= 4 && x < 6) || (x >= 250 && x < 252) || (y >= 4 && y < 6) || (y >= 250 && y < 252);
      bool inside = x >= 4 && x < 252 && y >= 4 && y < 252;
      bool centre = x >= 127 && x < 129 && (y / 8) % 2 == 0 && inside;
      if ((border && inside) || centre) p.at(x, y) = static_cast<uint8_t>(49 + y * 8 / 256);
    }
  return pcx_write(p, path);
}

// The splash: a night-blue gradient, the title, and a paddle and ball below it.
bool splash_draw(const std::string& folder) {
  Picture p(320, 200);
  ramp(p, 0, 128, {8, 12, 40}, {40, 24, 88});
  ramp(p, 128, 64, {255, 240, 170}, {235, 140, 20});
  ramp(p, 192, 32, {70, 78, 96}, {255, 255, 255});
  ramp(p, 224, 32, {150, 90, 0}, {255, 235, 60});
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.at(x, y) = static_cast<uint8_t>(std::min(127, (y * 128) / 200));
  Coverage title = text_render("Paddle Match", 40);
  int top, bottom;
  ink_rows(title, &top, &bottom);
  int ox = (320 - title.width) / 2, oy = 40 - top;
  for (int y = 0; y < title.height; ++y)
    for (int x = 0; x < title.width; ++x) {
      int v = title.at(x, y);
      if (v < 40) continue;
      double t = bottom > top ? double(y - top) / (bottom - top) : 0.0;
      int px = ox + x, py = oy + y;
      if (px < 0 || py < 0 || px >= 320 || py >= 200) continue;
      // Soft edges: blend toward the background by choosing a darker ramp entry.
      int index = 128 + std::clamp(static_cast<int>(t * 63), 0, 63);
      p.at(px, py) = v >= 128 ? static_cast<uint8_t>(index) : static_cast<uint8_t>(std::min(127, p.at(px, py) + 40));
    }
  for (int y = 110; y < 180; ++y)
    for (int x = 40; x < 58; ++x) p.at(x, y) = static_cast<uint8_t>(192 + 31 - std::abs(x - 46) * 3);
  for (int y = 110; y < 180; ++y)
    for (int x = 262; x < 280; ++x) p.at(x, y) = static_cast<uint8_t>(192 + 31 - std::abs(x - 268) * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double dx = x - 170.0, dy = y - 150.0;
      if (dx * dx + dy * dy > 100.0) continue;
      double light = std::clamp(1.0 - ((dx + 4) * (dx + 4) + (dy + 4) * (dy + 4)) / 200.0, 0.0, 1.0);
      p.at(x, y) = static_cast<uint8_t>(224 + static_cast<int>(light * 31));
    }
  return pcx_write(p, folder + "/gfx/splash.pcx");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: datagen TTF_FILE OUTPUT_FOLDER\n");
    return 2;
  }
  if (FT_Init_FreeType(&ft_library) || FT_New_Face(ft_library, argv[1], 0, &ft_face)) {
    std::fprintf(stderr, "datagen: cannot load the font %s\n", argv[1]);
    return 1;
  }
  std::string out = argv[2];
  struct Court {
    const char* name;
    Rgb colour;
  };
  // Slot order of the match: start, bounce, bounce or point, point, point, game over.
  const Court courts[] = {{"bg2", {64, 64, 64}},  {"bg3", {0, 0, 160}},  {"bg7", {0, 128, 0}},
                          {"bg5", {128, 64, 0}},  {"bg6", {96, 0, 128}}, {"bg1", {0, 128, 128}}};
  bool ok = digits_draw(out) && paddle_draw(out) && ball_draw(out) && splash_draw(out);
  uint32_t seed = 7;
  for (const Court& c : courts) ok = ok && court_draw(out + "/gfx/" + c.name + ".pcx", c.colour, seed++);
  FT_Done_Face(ft_face);
  FT_Done_FreeType(ft_library);
  if (!ok) {
    std::fprintf(stderr, "datagen: cannot write the pictures into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
