// The engine's own drawings under Xvfb, read back from the frame: immediate bitmaps, debug planes,
// the diagnostics console, and mipmap levels loaded from files.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bit_fixture.h"
#include "engine_gl.h"
#include "font_fixture.h"
#include "gen_bit.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "gen_tex.h"
#include "gen_wrap.h"
#include "io_fixture.h"
#include "zn_bit.h"
#include "zn_font.h"
#include "zn_pal.h"

namespace {

using Rgb = std::vector<uint8_t>;
const Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kGrey = {128, 128, 128},
          kWhite = {255, 255, 255};
constexpr int kSize = 64;

::testing::AssertionResult near(const Rgb& a, const Rgb& b) {
  // Up to 2 per channel may differ, since a clear value of 0.5 falls between 127 and 128.
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 2)
      return ::testing::AssertionFailure() << int(a[0]) << "," << int(a[1]) << "," << int(a[2]);
  return ::testing::AssertionSuccess();
}
#define EXPECT_RGB(actual, expected) EXPECT_TRUE(near(actual, expected))

// Pixels of a 32-bit bitmap: the left half one colour, the right half another.
void fill_halves(ZN_BITMAP* b, const Rgb& left, const Rgb& right) {
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      uint8_t* p = b->pixels + 4 * (y * b->width + x);
      // With width 4, x 0 and 1 take the left colour, 2 and 3 the right. Alpha stays 255, so
      // blending by source alpha draws the pixels solid.
      const Rgb& c = 2 * x < b->width ? left : right;
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
}

class DrawGl : public ::testing::Test {
 protected:
  // The library and the engine live for the whole suite, the engine's blocks in the library's heap.
  static void SetUpTestSuite() {
    library = new IoLibrary(0);
    // When this comes back false, SetUp skips each test of the suite.
    ready = EngineGl::open(kSize, kSize);
  }
  static void TearDownTestSuite() {
    // The order is the reverse of the setup: the engine gives its blocks back to the library's
    // heap, which must still exist then.
    gen_draw_bitmap_free_buffers();
    EngineGl::close();
    delete library;
  }
  // The GL context is shared by the suite, so each test starts by undoing the state an earlier one
  // may have left. The grey background sets apart an untouched pixel from one drawn black.
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override { gen_info_deinit(); }
  // An absent error.txt reads as empty, which is how the tests see that nothing was reported.
  std::string errors() const { return folder.read("error.txt").value_or(""); }
  bool reported(const std::string& text) const { return errors().find(text) != std::string::npos; }
  static Rgb at(int x, int y) { return EngineGl::pixel(x, y); }
  static bool ready;
  static IoLibrary* library;
  // GoogleTest makes a new fixture object for each test, so a test reads only its own reports.
  TempFolder folder;
};
bool DrawGl::ready = false;
IoLibrary* DrawGl::library = nullptr;

TEST_F(DrawGl, ImmediateBitmapsReachTheFrameAtTheirFlush) {
  OwnedBitmap red(4, 4, 32), halves(4, 2, 32), white(2, 2, 32);
  fill_halves(red.get(), kRed, kRed);
  fill_halves(halves.get(), kBlue, kGreen);
  fill_halves(white.get(), kWhite, kWhite);
  GLint source = 0, destination = 0;
  gen_draw_bitmap_start();
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

  gen_draw_bitmap(red.get(), 4, 4, 16, 16, nullptr);
  GEN_DRAW_BITMAP_OPTIONS right_half{};
  right_half.flags = GEN_DRAW_BITMAP_SOURCE;
  // Column 2, row 0, two wide and two high: the green half of the 4 x 2 bitmap.
  right_half.source = {2, 0, 2, 2};
  gen_draw_bitmap(halves.get(), 40, 4, 16, 16, &right_half);
  GEN_DRAW_BITMAP_OPTIONS tinted{};
  tinted.flags = GEN_DRAW_BITMAP_COLOUR;
  // Red and green stay 0 from the initialiser, leaving opaque blue to multiply the white pixels.
  tinted.colour[2] = tinted.colour[3] = 1;
  gen_draw_bitmap(white.get(), 4, 40, 16, 16, &tinted);
  GEN_DRAW_BITMAP_OPTIONS turned{};
  turned.flags = GEN_DRAW_BITMAP_ROTATE;
  turned.angle = 45;
  gen_draw_bitmap(red.get(), 40, 40, 16, 16, &turned);
  // Four calls make four entries; the red bitmap used twice is not merged into one.
  EXPECT_EQ(gen_draw_bitmap_pending(), 4);
  EXPECT_RGB(at(12, 12), kGrey) << "nothing is drawn before the flush";

  gen_draw_bitmap_flush();
  EXPECT_EQ(gen_draw_bitmap_pending(), 0);
  EXPECT_RGB(at(12, 12), kRed);
  EXPECT_RGB(at(3, 12), kGrey);
  EXPECT_RGB(at(48, 12), kGreen) << "only the source's right half is drawn";
  EXPECT_RGB(at(12, 48), kBlue) << "a white bitmap under a blue vertex colour";
  // Turned by 45 degrees about its centre (48, 48): the corners are left out, the tips of the
  // diamond reach past the square's edges.
  EXPECT_RGB(at(48, 48), kRed);
  // Half the diagonal is 8 * 1.414 = 11.3. Pixel (41, 41) is 7 + 7 = 14 from the centre counted
  // along both axes, outside the diamond, while (48, 38) and (58, 48) are 10 away and inside,
  // though the unturned square ends at 40 and 56.
  EXPECT_RGB(at(41, 41), kGrey);
  EXPECT_RGB(at(48, 38), kRed);
  EXPECT_RGB(at(58, 48), kRed);

  glBlendFunc(GL_ONE, GL_ZERO);  // a flush changes no state the caller set
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  gen_draw_bitmap_end();
  EXPECT_FALSE(errors().size()) << errors();
}

TEST_F(DrawGl, ImmediateDrawingOutsideStartAndEndIsRefusedAndFullBuffersAreDrawnNotOverrun) {
  OwnedBitmap red(2, 2, 32), green(2, 2, 32);
  fill_halves(red.get(), kRed, kRed);
  fill_halves(green.get(), kGreen, kGreen);
  // Set before the start, so that the end has a blend function of the caller's to give back.
  glBlendFunc(GL_ONE, GL_ZERO);
  gen_draw_bitmap(red.get(), 0, 0, 8, 8, nullptr);
  EXPECT_TRUE(reported(
      "gen_draw_bitmap: you have to use it between a call to gen_draw_bitmap_start and gen_draw_bitmap_end"));
  EXPECT_EQ(gen_draw_bitmap_pending(), 0);

  gen_draw_bitmap_start();
  // The second start is reported and must not save the blend function again: it would store the
  // engine's own GL_SRC_ALPHA, and the check for GL_ONE after the end would fail.
  gen_draw_bitmap_start();
  EXPECT_TRUE(reported("gen_draw_bitmap_start: already started (and no end)"));
  // A thousand draws fill the buffers; the next one draws them first and starts over.
  for (int i = 0; i < 1000; ++i) gen_draw_bitmap(red.get(), 0, 0, 8, 8, nullptr);
  // Exactly full is not yet a reason to draw, so the pixel is still grey.
  EXPECT_EQ(gen_draw_bitmap_pending(), 1000);
  EXPECT_RGB(at(4, 4), kGrey);
  gen_draw_bitmap(green.get(), 30, 30, 8, 8, nullptr);
  EXPECT_EQ(gen_draw_bitmap_pending(), 1);
  EXPECT_RGB(at(4, 4), kRed);
  EXPECT_RGB(at(34, 34), kGrey);
  gen_draw_bitmap_end();  // draws what is left
  EXPECT_RGB(at(34, 34), kGreen);
  GLint source = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  EXPECT_EQ(source, GL_ONE) << "the end gives back the caller's blend function";
  // After the end a draw is refused just as before the start.
  gen_draw_bitmap(red.get(), 0, 0, 8, 8, nullptr);
  EXPECT_EQ(gen_draw_bitmap_pending(), 0);
}

struct PlaneCase {
  const char* what;
  float plane[4];
  float turn_x, turn_y;  // degrees the view is turned so that the plane is not seen edge-on
  bool drawn;
};

TEST_F(DrawGl, PlanesAreDrawnWhicheverAxisTheyFace) {
  // The fourth number is 0 in the planes that are drawn, so they pass through the origin, which
  // lands on the centre pixel however the view is turned. A normal of length 2 has to work as well
  // as one of length 1, and a zero normal has no plane to draw.
  const PlaneCase cases[] = {
      {"floor", {0, 1, 0, 0}, 45, 0, true},
      {"wall across x", {1, 0, 0, 0}, 0, 45, true},
      {"wall across z", {0, 0, 2, 0}, 0, 30, true},
      {"no plane", {0, 0, 0, 1}, 45, 45, false},
  };
  for (const PlaneCase& c : cases) {
    SCOPED_TRACE(c.what);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The deep range keeps a wide plane from being clipped once it is turned towards the viewer.
    glOrtho(-1, 1, -1, 1, -1e6, 1e6);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(c.turn_x, 1, 0, 0);
    glRotatef(c.turn_y, 0, 1, 0);
    glColor3f(1, 1, 1);
    gen_gl_draw_plane(c.plane);
    EXPECT_RGB(at(kSize / 2, kSize / 2), c.drawn ? kWhite : kGrey);
  }
  glLoadIdentity();
}

TEST_F(DrawGl, ConsoleClearsTheFrameAndPrintsIntoItsBitmap) {
  static ZN_MODULE_CONFIG fonts{0};
  ASSERT_EQ(zn_font_init(&fonts), 1);
  gen_console_print("too early %d", 1);
  EXPECT_TRUE(reported("assert failed (gen_console_inited)"));

  text_file_write("c.fnt", "[Font Properties]\nName=C\nWidth=4\nHeight=5\nNbFiles=1\n"
                           "[File001]\nName=c.pcx\nType=1\nNbLines=1\nLine001=AB\n");
  font_sheet_solid("c.pcx", 4, 5, 2, 1);
  ZN_FONT font;
  ASSERT_EQ(zn_font_load(&font, "c.fnt", 0), 1);
  ZN_BITMAP screen = bitmap_make(1024, 128, ZN_BIT_BPP8);
  gen_console_init(&screen, &font);
  // Lighting and both matrices are put out of order first, so that the checks below show the print
  // resetting them.
  glEnable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, 2, 0, 2, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(1, 2, 3);
  gen_console_print("%s", "AB");
  // The text is scaled into the console's box of 1000 x 100 at (10, 10): cell A holds colour 1, cell B
  // colour 2.
  auto pixel = [&](int x, int y) { return screen.pixels[y * 1024 + x]; };
  // The two letters fill the width of 1000, so A covers x 10 to 509 and B 510 to 1009. The last
  // two points lie above and left of the box and must stay untouched.
  EXPECT_EQ(pixel(200, 50), 1);
  EXPECT_EQ(pixel(800, 50), 2);
  EXPECT_EQ(pixel(200, 5), 0);
  EXPECT_EQ(pixel(5, 50), 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  float m[16];
  for (GLenum which : {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX}) {
    glGetFloatv(which, m);
    // Entries 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this is the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << which << " " << i;
  }
  float clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
  zn_font_free(&font);
  zn_bit_free(&screen);
  zn_font_deinit();
}

TEST_F(DrawGl, MipmapLevelsAboveTheBaseComeFromTheirOwnFiles) {
  auto tga = [](const char* name, int side, const Rgb& c) {
    TgaSpec spec;
    spec.width = spec.height = static_cast<uint16_t>(side);
    // TGA stores a pixel as blue, green, red.
    for (int i = 0; i < side * side; ++i) spec.data.insert(spec.data.end(), {c[2], c[1], c[0]});
    file_put(name, tga_file(spec));
  };
  tga("base.tga", 4, kRed);
  tga("one.tga", 2, kGreen);
  tga("odd.tga", 3, kBlue);
  const GEN_TEX_NUMBER n = gen_tex_load("base", "base.tga", nullptr);
  ASSERT_GE(n, 0) << errors();
  // Level 1 of a 4 x 4 base is 2 x 2, the size of one.tga.
  gen_tex_load_mipmap(n, 1, "one.tga", nullptr);
  EXPECT_FALSE(errors().size()) << errors();
  ZN_BITMAP level{};
  // The read-back makes the level's pixels, so the bitmap is freed before it is filled again.
  gen_tex_get_image(n, 1, &level);
  ASSERT_EQ(level.width, 2);
  EXPECT_EQ((Rgb{level.pixels[0], level.pixels[1], level.pixels[2]}), kGreen);
  zn_bit_free(&level);
  gen_tex_get_image(n, 0, &level);
  EXPECT_EQ((Rgb{level.pixels[0], level.pixels[1], level.pixels[2]}), kRed) << "the base stays";
  zn_bit_free(&level);

  gen_tex_load_mipmap(n, 1, "odd.tga", nullptr);
  EXPECT_TRUE(reported("gen_tex_load_mipmap: bitmap file odd.tga has a non power of 2 width (3) or height (3)"));
  gen_tex_load_mipmap(n + 1000, 1, "one.tga", nullptr);
  EXPECT_TRUE(reported("gen_tex_load_mipmap: texture number out of range -> " + std::to_string(n + 1000)));
  // A base of another depth takes no level made from a 32-bit picture.
  OwnedBitmap plain(4, 4, 24);
  gen_tex_modify(n, plain.get(), nullptr);
  // The file holds three bytes a pixel but arrives as 32 bits, as the report shows, and so clashes
  // with the 24-bit base.
  gen_tex_load_mipmap(n, 2, "one.tga", nullptr);
  EXPECT_TRUE(reported("gen_tex_load_mipmap: the mipmap has different bits per pixel (32) than the base texture (24)"));
  gen_tex_free(n);
}

TEST_F(DrawGl, TexturePalettesCountsAndListsAndTheirChecks) {
  // The suite's setup has already started the texture system.
  gen_tex_init();
  EXPECT_TRUE(reported("gen_tex_init: texture system already inited"));
  const GEN_TEX_NUMBER n = gen_tex_load("wall", "none.tga", nullptr);  // a name with no picture behind it
  ASSERT_GE(n, 0);
  ZN_PALETTE_RGB colours[2] = {{10, 20, 30}, {40, 50, 60}};
  ZN_PALETTE palette{};
  palette.users = 1;
  palette.entries = 2;
  palette.type = ZN_PAL_TYPE_RGB;
  palette.color = colours;
  // The two RGB colours are widened to a full table of 256 entries of four bytes, with an alpha of
  // 255 added.
  gen_tex_modify_palette(n, &palette);
  GEN_TEXTURE t{};
  gen_tex_get(n, &t);
  ASSERT_NE(t.palette, nullptr);
  EXPECT_EQ(t.palette->entries, 256);
  EXPECT_EQ(t.palette->entry_size, 4);
  EXPECT_EQ((std::vector<uint8_t>(t.palette->data, t.palette->data + 12)),
            (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255})) << "short palettes end in black";
  palette.type = 9;
  gen_tex_modify_palette(n, &palette);
  EXPECT_TRUE(reported("gen_tex_modify_palette: wrong palette type -> 9"));
  gen_tex_free_palette(n);
  gen_tex_get(n, &t);
  EXPECT_EQ(t.palette, nullptr);

  gen_tex_print_list();
  EXPECT_NE(folder.read("history.txt").value_or("").find("texture " + std::to_string(n) + " (wall) used 1 times\n"),
            std::string::npos);
  const uint32_t before = gen_tex_get_memory();
  OwnedBitmap image(4, 4, 32);
  gen_tex_modify(n, image.get(), nullptr);
  // 4 * 4 pixels of 4 bytes are 64.
  EXPECT_GE(gen_tex_get_memory(), before + 64) << "the upload is counted";
  // The second argument is the record's new size rather than a difference, so 0 takes back
  // everything the upload added.
  gen_tex_memory_change(n, 0);
  EXPECT_EQ(gen_tex_get_memory(), before) << "and taken back exactly";
  for (const char* caller : {"gen_tex_free_palette", "gen_tex_memory_change"}) {
    if (std::string(caller) == "gen_tex_free_palette") gen_tex_free_palette(-3);
    else gen_tex_memory_change(-3, 1);
    EXPECT_TRUE(reported(std::string(caller) + ": texture number out of range -> -3"));
  }
  gen_tex_free(n);
  // The number is still in range after the free, so the report differs from the one for -3.
  gen_tex_free_palette(n);
  EXPECT_TRUE(reported("gen_tex_free_palette: texture number not in use -> " + std::to_string(n)));
}

TEST_F(DrawGl, GlHelpersBindCacheNamesPerspectiveLogAndDebugDrawings) {
  const uint32_t name = gen_gl_create_texture();
  ASSERT_NE(name, 0u);
  gen_gl_reset_bind_cache();
  EXPECT_EQ(gen_gl_bind_texture(GL_TEXTURE_2D, static_cast<int32_t>(name)), 1);
  // A generated name becomes a texture at its first bind, so this shows that the call reached GL.
  EXPECT_EQ(glIsTexture(name), GL_TRUE);
  EXPECT_EQ(gen_gl_bind_texture(GL_TEXTURE_2D, static_cast<int32_t>(name)), 0) << "the cache spares the GL call";
  gen_gl_reset_bind_cache();
  EXPECT_EQ(gen_gl_bind_texture(GL_TEXTURE_2D, static_cast<int32_t>(name)), 1);
  gen_gl_delete_texture(name);
  EXPECT_EQ(glIsTexture(name), GL_FALSE);
  // GL may hand out a deleted name again; a cache that still held it would skip the bind the new
  // texture needs.
  gen_gl_reset_bind_cache();
  gen_gl_upload_palette(nullptr);  // nothing to do on this platform

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gen_gl_perspective(60, 1.5f, 2, 800);
  float ours[16], theirs[16];
  glGetFloatv(GL_PROJECTION_MATRIX, ours);
  glLoadIdentity();
  gluPerspective(60, 1.5, 2, 800);
  glGetFloatv(GL_PROJECTION_MATRIX, theirs);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(ours[i], theirs[i]) << i;
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);

  gen_gl_log_info();
  const std::string log = folder.read("history.txt").value_or("");
  // Searching backwards from position 0 matches only at the very start of the log.
  EXPECT_EQ(log.rfind("gl info:\nvendor: ", 0), 0u) << log.substr(0, 40);
  for (const char* line : {"\nrenderer: ", "\nversion: ", "\nextensions: ", "\nglu info:\nversion: "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The driver hands out an entry for any name, so only the found path can be seen here.
  void* entry = nullptr;
  gen_gl_init_extension(&entry, "glDrawArraysEXT");
  EXPECT_NE(entry, nullptr);
  EXPECT_FALSE(reported("gen_gl_init_extension"));

  struct Drawing {
    const char* what;
    void (*draw)();
    std::vector<std::pair<int, int>> lit, dark;
  };
  // Under identity matrices -1 to 1 spans the 64 pixels, so 0.5 lies 16 from the centre: at column
  // 48 and, counted from the top, row 16. The box outline thus runs from 16 to 48 with an empty
  // middle, and the sphere's equator is a line along row 32.
  const Drawing drawings[] = {
      {"axes through (0.5, 0.5)", [] { gen_gl_draw_axes(0.5f, 0.5f, 0); }, {{2, 16}, {48, 60}}, {{20, 40}}},
      {"box from -0.5 to 0.5", [] { gen_gl_draw_box(-0.5f, -0.5f, 0, 0.5f, 0.5f, 0.1f); }, {{16, 40}, {40, 16}},
       {{32, 32}, {8, 40}}},
      {"sphere of radius 0.5: its equator seen edge-on", [] { gen_gl_draw_sphere(0, 0, 0, 0.5f); },
       {{20, 32}, {44, 32}}, {{58, 32}, {5, 5}}},
  };
  for (const Drawing& d : drawings) {
    SCOPED_TRACE(d.what);
    // Black in place of the grey, because the dark points have to read exactly 0.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Switched on so that the drawing has to come out white even with texturing and blending
    // enabled beforehand.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glColor3f(1, 1, 1);
    d.draw();
    // Lines one pixel wide may fall on either side of a pixel edge.
    for (auto [x, y] : d.lit) {
      const bool any = at(x, y)[0] > 200 || at(x, y - 1)[0] > 200 || at(x - 1, y)[0] > 200;
      EXPECT_TRUE(any) << x << "," << y;
    }
    for (auto [x, y] : d.dark) EXPECT_EQ(at(x, y)[0], 0) << x << "," << y;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
  }
}

TEST_F(DrawGl, ScreenClearBlanksColourAndDepthAndTheColourBitsAreTheDescribedFormats) {
  GLint r = 0, g = 0, b = 0;
  glGetIntegerv(GL_RED_BITS, &r);
  glGetIntegerv(GL_GREEN_BITS, &g);
  glGetIntegerv(GL_BLUE_BITS, &b);
  EXPECT_EQ(gen_gl_get_colour_bits(), r + g + b) << "what the driver gave, not the 32 asked for";

  // Neither value is what screen_clear should leave, so the black pixels and the depth of 1 must
  // be its work.
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClearDepth(0.25);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  EXPECT_RGB(at(10, 10), kGrey);
  EXPECT_EQ(gen_wrap_3d_interface.screen_clear(), 0);
  EXPECT_RGB(at(10, 10), Rgb({0, 0, 0}));
  EXPECT_RGB(at(kSize - 1, kSize - 1), Rgb({0, 0, 0}));
  GLfloat depth = 0;
  glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_FLOAT_EQ(depth, 1.0f) << "the clear depth of 500 is clamped to the far plane";
  GLfloat colour[4] = {1, 1, 1, 1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{0, 0, 0, 0}));
  EXPECT_FALSE(errors().size()) << errors();
}

TEST_F(DrawGl, TextureRefusalsAreReportedInTheirOwnWords) {
  OwnedBitmap image(4, 4, 32), level(2, 2, 32);
  const GEN_TEX_NUMBER n = gen_tex_create();
  ASSERT_GE(n, 0);
  gen_tex_modify(n, image.get(), nullptr);
  // Created after n and then freed, this number is in range but names a record out of use.
  const GEN_TEX_NUMBER freed = gen_tex_create();
  gen_tex_free(freed);
  GEN_TEXTURE t{};
  gen_tex_get(n, &t);
  // The read-back reports name the GL texture, not the record number.
  const std::string gl_name = std::to_string(t.gl_name);
  // Starts as something other than -1, so that the refusal has to be written by the call.
  GEN_TEX_NUMBER refused = 7;
  ZN_BITMAP back{};
  const std::vector<ReportCase> cases = {
      {"bind of a freed record", [&] { gen_tex_bind("caller.cpp", 12, GL_TEXTURE_2D, freed); },
       "gen_tex_bind (caller.cpp  12): texture number not in use -> " + std::to_string(freed)},
      {"generated mipmaps above level 0", [&] { gen_tex_image(4, 4, 32, 1, image.get()->pixels, GEN_TEX_GENERATE_MIPMAPS); },
       "gen_tex_image: the generate mipmaps property is only valid for mipmap 0"},
      {"a depth of 12 bits", [&] { gen_tex_image(4, 4, 12, 0, image.get()->pixels, 0); },
       "gen_tex_image: 12 bits textures not supported"},
      {"no pixels", [] { gen_tex_image(0, 4, 32, 0, nullptr, 0); }, "gen_tex_image: no pixels to upload (0 x 4)"},
      {"four extra levels",
       [&] {
         // The count says four while the array holds three pointers, so the count has to be
         // checked before the levels are read.
         GEN_TEX_MIPMAP_INFO four{0, 4, {level.get(), level.get(), level.get()}};
         gen_tex_modify(n, image.get(), &four);
       },
       "gen_tex_modify: wrong num_mipmaps parameter -> 4\n"},
      {"a level that was not given",
       [&] {
         // The report counts levels from 1, so the null second entry is mipmap 2.
         GEN_TEX_MIPMAP_INFO two{0, 2, {level.get(), nullptr, nullptr}};
         gen_tex_modify(n, image.get(), &two);
       },
       "gen_tex_modify: mipmap 2 is missing"},
      {"read-back of a level GL refuses", [&] { gen_tex_get_image(n, -1, &back); },
       "gen_tex_get_image: cant get texture " + gl_name + " mipmap -1\n"},
      {"read-back of a level never uploaded", [&] { gen_tex_get_image(n, 5, &back); },
       "gen_tex_get_image: texture " + gl_name + " mipmap 5 is too small\n"},
      {"create while the manager is down",
       [&] {
         // This case has to come last, because the ones before it still use n. The init brings the
         // system back for the teardown and for later tests.
         gen_tex_deinit();  // the table holds records, so the manager goes down, n with it
         refused = gen_tex_create();
         gen_tex_init();
       },
       "gen_tex_create: texture system is not inited"},
  };
  expect_reports(cases, [this] { return errors(); });
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(back.pixels, nullptr) << "a refused read-back makes no bitmap";
}

}  // namespace
