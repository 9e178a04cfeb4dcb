// Bitmaps through the 3D interface: textures, sprite lists and the frame read back under Xvfb.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine_gl.h"
#include "gen_bit_list.h"
#include "gen_gl.h"
#include "gen_tex.h"
#include "gen_wrap.h"
#include "gen_zn_world.h"
#include "io_fixture.h"
#include "os_sys.h"
#include "zn_bit.h"
#include "zn_bit_copy.h"
#include "zn_dsp_3d.h"
#include "zn_pal.h"
#include "zn_dsp_snap.h"
#include "zn_dsp_state.h"
#include "zn_tga.h"

namespace {

using Rgb = std::vector<uint8_t>;
// Grey is the colour SetUp clears to, so a grey pixel means that nothing was drawn there.
const Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kGrey = {128, 128, 128};

constexpr int kW = 640, kH = 480;

// A bitmap of one colour at 32 bits (alpha 255).
void fill32(ZN_BITMAP* b, const Rgb& c) {
  for (int i = 0; i < b->width * b->height; ++i) {
    uint8_t* p = b->pixels + 4 * i;
    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
  }
}

// Shares one 640 by 480 context across the suite. Each test starts with empty sprite lists, a grey
// frame and its own folder. Sprites are queued with put and are sure to be in the frame after
// gen_bit_end_frame, so pixels are read after that call.
class SpriteGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready = EngineGl::open(kW, kH); }
  static void TearDownTestSuite() { EngineGl::close(); }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    // Sprites still queued by an earlier test would otherwise be drawn into this test's frame.
    gen_bit_reset_lists();
    glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Stretches the whole bitmap over the destination. The sprite is queued, and drawing may wait
  // until the texture changes or the frame ends.
  static void put(ZN_BITMAP* b, int16_t x, int16_t y, int16_t w, int16_t h) {
    const ZN_RECT d = {x, y, w, h};
    const ZN_RECT s = {0, 0, b->width, b->height};
    EXPECT_EQ(gen_wrap_bit_3d_put(b, &d, &s, 0), 1);
  }
  // Allows a difference of 2 in each channel for rounding, such as 0.5 being stored as 127 or 128.
  static bool near(const Rgb& a, const Rgb& b) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(a[i] - b[i]) > 2) return false;
    }
    return true;
  }
  static bool ready;
  TempFolder folder;
};
bool SpriteGl::ready = false;

// On failure the argument is evaluated again for the message, so it should be an expression that
// can be repeated without side effects.
#define EXPECT_RGB(actual, expected) EXPECT_TRUE(near(actual, expected)) << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2])

TEST_F(SpriteGl, PaintingOrderHoldsAcrossTexturesABA) {
  OwnedBitmap a(4, 4, 32), b(4, 4, 32);
  fill32(a.get(), kRed);
  fill32(b.get(), kGreen);
  // The three sprites overlap in pairs. Gathering both sprites of texture A into one batch would
  // put either the first A over B or the second A under it.
  put(a.get(), 0, 0, 200, 200);      // first A
  put(b.get(), 100, 100, 200, 200);  // B over it
  put(a.get(), 250, 250, 100, 100);  // second A over B
  gen_bit_end_frame();
  EXPECT_RGB(EngineGl::pixel(50, 50), kRed);
  EXPECT_RGB(EngineGl::pixel(150, 150), kGreen);  // the first A is not drawn again over B
  EXPECT_RGB(EngineGl::pixel(275, 275), kRed);
  EXPECT_RGB(EngineGl::pixel(320, 220), kGrey);
}

TEST_F(SpriteGl, KeyedPixelsOfAnEightBitBitmapAreCutOut) {
  OwnedBitmap bitmap(2, 2, 8);
  ZN_BITMAP* b = bitmap.get();
  ZN_PALETTE_RGB colours[4] = {{0, 0, 0}, {255, 0, 255}, {0, 0, 255}, {255, 0, 0}};
  ZN_PALETTE palette{};
  palette.users = 2;  // never freed by the bitmap
  palette.entries = 4;  // a short palette: fewer than 256 entries
  palette.type = ZN_PAL_TYPE_RGB;
  palette.color = colours;
  b->palette = &palette;
  b->transparent_index = 0;
  const uint8_t indexes[4] = {2, 1, 0, 3};  // blue, magenta / transparent index, red
  std::memcpy(b->pixels, indexes, 4);
  // Besides queuing the sprite, the first put converts the bitmap itself to 32 bits, drops its
  // palette and creates a texture.
  put(b, 0, 0, 200, 200);
  EXPECT_EQ(b->bpp, 32);
  EXPECT_EQ(b->palette, nullptr);
  // The field holds the texture number plus one, which leaves 0 to mean that there is no texture.
  EXPECT_GT(b->texture, 0u);
  gen_bit_end_frame();
  // Each bitmap pixel covers 100 by 100 on screen, so 50 and 150 are the centres of the two
  // columns and rows.
  EXPECT_RGB(EngineGl::pixel(50, 50), kBlue);
  EXPECT_RGB(EngineGl::pixel(150, 50), kGrey);  // magenta
  EXPECT_RGB(EngineGl::pixel(50, 150), kGrey);  // the transparent index
  EXPECT_RGB(EngineGl::pixel(150, 150), kRed);
  // A second put only queues: the texture stays and is not uploaded again.
  const uint32_t texture = b->texture;
  // Blackens the first pixel in memory only. If the next put uploaded again, the blue at (50, 50)
  // would turn black.
  b->pixels[0] = b->pixels[1] = b->pixels[2] = 0;
  put(b, 0, 0, 200, 200);
  gen_bit_end_frame();
  EXPECT_EQ(b->texture, texture);
  EXPECT_RGB(EngineGl::pixel(50, 50), kBlue);
}

TEST_F(SpriteGl, UploadAndReadBackKeepEveryRowAtOddWidths) {
  for (int16_t bpp : {24, 32}) {
    // At 24 bits these widths give rows of 3, 6, 9, 15 and 21 bytes. OpenGL's default alignment
    // expects rows to start at multiples of 4, which would shift each row after the first.
    for (int16_t width : {1, 2, 3, 5, 7}) {
      OwnedBitmap bitmap(width, 3, bpp);
      ZN_BITMAP* b = bitmap.get();
      const int bytes = bpp / 8;
      for (int i = 0; i < width * 3; ++i) {
        uint8_t* p = b->pixels + bytes * i;
        // Values that change with each pixel make a shifted or swapped row visible.
        p[0] = static_cast<uint8_t>(10 * i), p[1] = static_cast<uint8_t>(200 - i), p[2] = static_cast<uint8_t>(i * 3);
        if (bytes == 4) p[3] = 255;
      }
      const GEN_TEX_NUMBER n = gen_tex_create();
      ASSERT_GE(n, 0);
      const GEN_TEX_MIPMAP_INFO exact = {0, 0, {nullptr, nullptr, nullptr}};
      gen_tex_modify(n, b, &exact);
      OwnedBitmap back(1, 1, 24);
      // Releases the placeholder pixels, since the read back supplies an image of its own.
      zn_bit_free(back.get());
      gen_tex_get_image(n, 0, back.get());
      ASSERT_EQ(back.get()->width, width);
      ASSERT_EQ(back.get()->height, 3);
      for (int i = 0; i < width * 3; ++i) {
        // The image comes back with 3 bytes a pixel, whichever depth was uploaded.
        const uint8_t* p = back.get()->pixels + 3 * i;
        EXPECT_EQ(p[0], static_cast<uint8_t>(10 * i)) << bpp << " bits, width " << width << ", pixel " << i;
        EXPECT_EQ(p[1], static_cast<uint8_t>(200 - i));
        EXPECT_EQ(p[2], static_cast<uint8_t>(i * 3));
      }
      gen_tex_free(n);
    }
  }
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST_F(SpriteGl, PutsOfEveryDepthShowTheirPixelsUpright) {
  // Two rows of four: red green blue white, then white blue green red.
  const Rgb kWhite = {255, 255, 255};
  const Rgb colours[8] = {kRed, kGreen, kBlue, kWhite, kWhite, kBlue, kGreen, kRed};
  // The same picture as palette indexes, with 1 to 4 for red, green, blue and white. Index 0 stays
  // out of it, because it is the transparent one below.
  const uint8_t index_of[8] = {1, 2, 3, 4, 4, 3, 2, 1};
  ZN_PALETTE_RGB entries[16] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ZN_PALETTE palette{};
  palette.users = 100;  // never freed by the conversions
  palette.entries = 16;
  palette.type = ZN_PAL_TYPE_RGB;
  palette.color = entries;
  for (int16_t bpp : {4, 8, 15, 24, 32}) {
    OwnedBitmap bitmap(4, 2, bpp);
    ZN_BITMAP* b = bitmap.get();
    for (int i = 0; i < 8; ++i) {
      const Rgb& c = colours[i];
      switch (bpp) {
        case 4:
          // Two pixels share a byte with the left one in the high half. The halves are merged with
          // |=, so the bytes must start at zero.
          b->pixels[i / 2] |= static_cast<uint8_t>(index_of[i] << ((i % 2) ? 0 : 4));
          break;
        case 8:
          b->pixels[i] = index_of[i];
          break;
        case 15: {
          // Five bits for each channel, red highest: white becomes 31, 31, 31, or 0x7FFF. The low
          // byte is stored first.
          const uint16_t v = static_cast<uint16_t>(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
          b->pixels[2 * i] = static_cast<uint8_t>(v & 0xFF);
          b->pixels[2 * i + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        default:
          std::memcpy(b->pixels + (bpp / 8) * i, c.data(), 3);
          if (bpp == 32) b->pixels[4 * i + 3] = 255;
      }
    }
    if (bpp <= 8) {
      b->palette = &palette;
      b->transparent_index = 0;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    put(b, 0, 0, 400, 200);
    gen_bit_end_frame();
    EXPECT_EQ(b->bpp, 32) << bpp;
    for (int i = 0; i < 8; ++i) {
      // Four columns on 400 and two rows on 200 give squares of 100, sampled at their centres.
      // Pixel 5 is read at (150, 150), and an upside-down picture would give green there where
      // blue is expected.
      const Rgb got = EngineGl::pixel(50 + 100 * (i % 4), 50 + 100 * (i / 4));
      // Cutting 255 to five bits can leave 31 x 8 = 248, a difference of 7.
      const int tolerance = bpp == 15 ? 8 : 2;  // five bits a channel
      bool close = true;
      for (int k = 0; k < 3; ++k) close = close && std::abs(got[k] - colours[i][k]) <= tolerance;
      EXPECT_TRUE(close) << bpp << " bits, pixel " << i << ": " << int(got[0]) << "," << int(got[1])
                                         << "," << int(got[2]);
    }
  }
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST_F(SpriteGl, UnsupportedDepthsReportAndStoreThePalette) {
  OwnedBitmap bitmap(4, 4, 8);
  ZN_PALETTE_RGB colours[16] = {};
  colours[3] = {1, 2, 3};
  ZN_PALETTE palette{};
  palette.users = 2;
  palette.entries = 16;
  palette.type = ZN_PAL_TYPE_RGB;
  palette.color = colours;
  bitmap.get()->palette = &palette;
  const GEN_TEX_NUMBER n = gen_tex_create();
  // The upload of 8 bit pixels is reported as unsupported, but the palette still ends up in the
  // texture's record.
  gen_tex_modify(n, bitmap.get(), nullptr);
  GEN_TEXTURE t;
  gen_tex_get(n, &t);
  ASSERT_NE(t.palette, nullptr);
  EXPECT_EQ(t.palette->entries, 256);
  // Entries take 4 bytes each, so entry 3 starts at byte 12.
  EXPECT_EQ(t.palette->data[12], 1);
  EXPECT_EQ(t.palette->data[14], 3);
  EXPECT_EQ(t.palette->data[16 * 4 + 3], 255);  // past the source's 16 entries: opaque black
  EXPECT_EQ(t.palette->data[16 * 4], 0);
  // Passes a depth of 16 directly, to raise the second report.
  gen_tex_image(4, 4, 16, 0, bitmap.get()->pixels, 0);
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("gen_tex_image: 8 bits textures only supported on the PS2 version"), std::string::npos);
  EXPECT_NE(log.find("gen_tex_image: 15/16 bits textures not supported yet"), std::string::npos);
  gen_tex_free(n);
}

TEST_F(SpriteGl, TextureTableReusesFreedRecordsAndCountsUsers) {
  const GEN_TEX_NUMBER first = gen_tex_create();
  const GEN_TEX_NUMBER second = gen_tex_create();
  EXPECT_EQ(second, first + 1);
  // The table is enlarged in whole hundreds of records.
  EXPECT_EQ(gen_tex_count() % 100, 0);
  gen_tex_free(first);
  // A freed record is handed out again before a higher number is used.
  EXPECT_EQ(gen_tex_create(), first);
  GEN_TEXTURE shared;
  gen_tex_get(second, &shared);
  shared.use_count = 2;
  // gen_tex_get fills a separate record, so the changed count has to be written back. With two
  // users the first release leaves the texture in use and the second one ends it.
  gen_tex_set(second, &shared);
  gen_tex_free(second);
  gen_tex_get(second, &shared);
  EXPECT_EQ(shared.in_use, 1);
  gen_tex_free(second);
  gen_tex_get(second, &shared);
  EXPECT_EQ(shared.in_use, 0);
  gen_tex_free(first);
}

TEST_F(SpriteGl, TextureMemoryTakesBackWhatTheUploadAdded) {
  const uint32_t before = gen_tex_get_memory();
  OwnedBitmap small(4, 4, 32), large(8, 2, 24);
  const GEN_TEX_NUMBER n = gen_tex_create();
  gen_tex_modify(n, small.get(), nullptr);
  // 4 x 4 pixels of 4 bytes make 64.
  EXPECT_EQ(gen_tex_get_memory(), before + 64);
  gen_tex_modify(n, large.get(), nullptr);  // a new image replaces the old one's count
  // 8 x 2 pixels of 3 bytes make 48. Adding to the old count instead of replacing it would give
  // 112.
  EXPECT_EQ(gen_tex_get_memory(), before + 48);
  gen_tex_free(n);
  EXPECT_EQ(gen_tex_get_memory(), before);
  gen_tex_free(n);  // a second release neither wraps the counter nor deletes another's name
  EXPECT_EQ(gen_tex_get_memory(), before);
}

TEST_F(SpriteGl, NamedTexturesAreFoundIgnoringCase) {
  const GEN_TEX_NUMBER n = gen_tex_load("Data\\Ball.PNG", "data\\ball.png", nullptr);
  ASSERT_GE(n, 0);
  GEN_TEXTURE t;
  gen_tex_get(n, &t);
  EXPECT_STREQ(t.name, "data\\ball.png");  // kept in lower case
  EXPECT_EQ(gen_tex_search("DATA\\BALL.png"), n);
  // The whole name must match; one letter short finds nothing.
  EXPECT_EQ(gen_tex_search("data\\bal.png"), -1);
  gen_tex_free(n);
  EXPECT_EQ(gen_tex_search("data\\ball.png"), -1);
}

TEST_F(SpriteGl, BindCacheStaysTrueAcrossUploadsAndDeletes) {
  OwnedBitmap bitmap(2, 2, 32);
  const GEN_TEX_NUMBER a = gen_tex_create(), b = gen_tex_create();
  GEN_TEXTURE ta, tb;
  gen_tex_get(a, &ta);
  gen_tex_get(b, &tb);
  // Asks OpenGL itself which texture is bound, so a stale entry in the engine's own cache cannot
  // hide.
  auto bound = [] {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<uint32_t>(name);
  };
  gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, a);
  EXPECT_EQ(bound(), ta.gl_name);
  gen_tex_modify(b, bitmap.get(), nullptr);  // binds b to upload it
  // The upload changed the binding to b. If the cache still named a, this call would be skipped as
  // redundant and b would stay bound.
  gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, a);
  EXPECT_EQ(bound(), ta.gl_name);
  gen_tex_free(a);  // GL drops the binding of a deleted name
  const GEN_TEX_NUMBER again = gen_tex_create();  // may get the same GL name back
  GEN_TEXTURE tn;
  gen_tex_get(again, &tn);
  // If the driver reuses the deleted name, a cache that still holds it would skip this bind and
  // leave nothing bound.
  gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, again);
  EXPECT_EQ(bound(), tn.gl_name);
  // Out of range: reported, nothing bound.
  gen_tex_bind("caller.cpp", 12, GL_TEXTURE_2D, -1);
  // The table's size is the first number past its end. The file and line handed in by the caller
  // become part of the report.
  gen_tex_bind("caller.cpp", 13, GL_TEXTURE_2D, gen_tex_count());
  EXPECT_EQ(bound(), tn.gl_name);
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("gen_tex_bind (caller.cpp  12): texture number out of range -> -1"), std::string::npos);
  gen_tex_free(again);
  gen_tex_free(b);
}

TEST_F(SpriteGl, ListsBatchOneDrawPerRunAndAlternateBufferHalves) {
  OwnedBitmap four(2, 2, 32), seven(2, 2, 32);
  fill32(four.get(), kRed);
  fill32(seven.get(), kGreen);
  // The counters run on from earlier tests, so everything below is measured as a difference from
  // this copy.
  const GEN_BIT_STATS before = gen_bit_stats();
  for (int i = 0; i < 3; ++i) put(four.get(), static_cast<int16_t>(i * 10), 0, 10, 10);
  // Three sprites of one texture are still waiting in the batch.
  EXPECT_EQ(gen_bit_stats().draw_calls, before.draw_calls);
  // A change of texture sends the waiting batch first: one draw of 3 sprites with 6 vertices each,
  // 18 in all. The new sprite waits for the end of the frame.
  put(seven.get(), 100, 0, 10, 10);
  GEN_BIT_STATS now = gen_bit_stats();
  EXPECT_EQ(now.draw_calls, before.draw_calls + 1);
  EXPECT_EQ(now.vertices, before.vertices + 18);
  gen_bit_end_frame();
  now = gen_bit_stats();
  EXPECT_EQ(now.draw_calls, before.draw_calls + 2);
  EXPECT_EQ(now.vertices, before.vertices + 24);
  // Frames start their vertices at 0 and 24000 in turn; a frame without sprites draws nothing.
  const int32_t first_start = now.frame_start;
  put(four.get(), 0, 0, 10, 10);
  gen_bit_end_frame();
  EXPECT_EQ(gen_bit_stats().frame_start, first_start == 0 ? 24000 : 0);
  gen_bit_end_frame();
  // The frame with one sprite accounts for the single extra draw, and the empty frame adds none.
  EXPECT_EQ(gen_bit_stats().draw_calls, now.draw_calls + 1);
}

TEST_F(SpriteGl, MoreSpritesThanTheBuffersHoldAreAllDrawn) {
  OwnedBitmap a(2, 2, 32), b(2, 2, 32);
  fill32(a.get(), kRed);
  fill32(b.get(), kGreen);
  const GEN_BIT_STATS before = gen_bit_stats();
  // They need 54000 vertices, while a half holds 24000, or 4000 sprites. The lists must therefore
  // empty the buffer and go on within one frame.
  constexpr int kSprites = 9000;  // more than a buffer half holds
  for (int i = 0; i < kSprites; ++i) put(a.get(), static_cast<int16_t>(i % 600), 10, 4, 4);
  put(b.get(), 630, 470, 10, 10);  // the very last sprite of the frame, in another texture
  gen_bit_end_frame();
  // Six vertices for each of the 9001 sprites, so none was dropped when the buffer filled up.
  EXPECT_EQ(gen_bit_stats().vertices - before.vertices, 6u * (kSprites + 1));
  EXPECT_RGB(EngineGl::pixel(635, 475), kGreen);
  EXPECT_RGB(EngineGl::pixel(300, 11), kRed);
}

// The whole back buffer, rows from the bottom as GL keeps them.
Rgb frame() {
  Rgb rgb(static_cast<size_t>(kW) * kH * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The frame is read from the back buffer because it has been drawn but not yet swapped.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

struct Put {
  ZN_BITMAP* bitmap;
  ZN_RECT destination, source;
};

// The plain way of drawing sprites: each one six corners of two triangles from separate position and
// texture-coordinate arrays, one draw per sprite, in the 2D state the lists draw in.
void draw_plainly(const std::vector<Put>& puts) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  // Texels with alpha 0 fail this test, which cuts keyed pixels out without blending.
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnable(GL_ALPHA_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const Put& p : puts) {
    GEN_TEXTURE t;
    // The bitmap must have been put before, as that creates the texture. Its field is one more
    // than the texture number.
    gen_tex_get(static_cast<GEN_TEX_NUMBER>(p.bitmap->texture) - 1, &t);
    glBindTexture(GL_TEXTURE_2D, t.gl_name);
    float d[4];
    gen_wrap_destination_ndc(&p.destination, gen_wrap_viewport(), d);
    const float bw = p.bitmap->width, bh = p.bitmap->height;
    const float u = p.source.x / bw, v = p.source.y / bh, sw = p.source.width / bw, sh = p.source.height / bh;
    const float x = d[0], y = d[1], w = d[2], h = d[3];
    // y points up in device coordinates, so the top edge is y and the bottom edge y - h. The
    // texture's v runs from the first row downwards, hence v + sh at the bottom.
    const float positions[6][3] = {{x, y - h, -0.001f}, {x + w, y - h, -0.001f}, {x + w, y, -0.001f},
                                   {x + w, y, -0.001f}, {x, y, -0.001f},         {x, y - h, -0.001f}};
    const float coords[6][2] = {{u, v + sh}, {u + sw, v + sh}, {u + sw, v}, {u + sw, v}, {u, v}, {u, v + sh}};
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The loop binds textures directly, behind the engine's cache. Without the reset, a later
  // gen_tex_bind could wrongly take its texture as already bound.
  gen_gl_reset_bind_cache();
}

// Scaled up and down by uneven factors, cut from inside the bitmap, over each other across textures,
// partly off the screen, with keyed pixels: the lists' frame matches the plain one to the byte.
TEST_F(SpriteGl, ListsDrawTheFrameThePlainWayDraws) {
  OwnedBitmap a(5, 3, 32), b(7, 7, 24);
  for (int i = 0; i < 5 * 3; ++i) {
    uint8_t* p = a.get()->pixels + 4 * i;
    p[0] = static_cast<uint8_t>(40 * i), p[1] = static_cast<uint8_t>(250 - 13 * i), p[2] = 90;
    p[3] = (i % 4 == 1) ? 0 : 255;  // cut out
  }
  for (int i = 0; i < 7 * 7; ++i) {
    uint8_t* p = b.get()->pixels + 3 * i;
    p[0] = static_cast<uint8_t>(5 * i), p[1] = 30, p[2] = static_cast<uint8_t>(255 - 5 * i);
    if (i % 6 == 0) p[0] = 255, p[1] = 0, p[2] = 255;  // magenta: keyed out
  }
  ZN_BITMAP* A = a.get();
  ZN_BITMAP* B = b.get();
  // Includes a destination of zero width, which must draw nothing, one starting at x = -30 and one
  // reaching past the right and bottom edges.
  const std::vector<Put> puts = {
      {A, {0, 0, 5, 3}, {0, 0, 5, 3}},        {A, {10, 7, 17, 10}, {0, 0, 5, 3}},
      {A, {20, 30, 333, 101}, {1, 1, 3, 2}},  {A, {25, 2, 16, 9}, {0, 0, 5, 3}},
      {B, {200, 50, 3, 2}, {0, 0, 7, 7}},     {B, {90, 60, 151, 223}, {2, 1, 5, 6}},
      {A, {150, 100, 97, 61}, {0, 0, 5, 3}},  {B, {600, 440, 77, 91}, {0, 0, 7, 7}},
      {B, {-30, 400, 71, 71}, {0, 0, 7, 7}},  {A, {300, 300, 0, 9}, {0, 0, 5, 3}},
      {A, {301, 250, 200, 200}, {4, 2, 1, 1}}, {B, {310, 260, 40, 19}, {3, 3, 2, 2}},
  };
  // The lists have to go first: these puts create the textures that draw_plainly looks up.
  for (const Put& p : puts) EXPECT_EQ(gen_wrap_bit_3d_put(p.bitmap, &p.destination, &p.source, 0), 1);
  gen_bit_end_frame();
  const Rgb lists = frame();

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_plainly(puts);
  const Rgb plain = frame();
  ASSERT_EQ(lists.size(), plain.size());
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    // Counts every differing byte but remembers the position of the first. Dividing by 3 turns it
    // into a pixel for the message.
    if (lists[i] != plain[i] && differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0u) << "first at x " << (first / 3) % kW << ", y from the bottom " << first / 3 / kW;
  // Two empty frames would match as well, so the frame must hold more than a single value.
  EXPECT_NE(plain, Rgb(plain.size(), plain[0])) << "the frame shows something";
}

// The world's drawing may have arrays of its own set: the lists leave them as they found them.
TEST_F(SpriteGl, ListsLeaveTheCallersArraysAsTheyWere) {
  // Static storage keeps the addresses valid for as long as OpenGL holds them.
  static const float normals[3] = {0, 0, 1};
  static const float positions[3] = {0, 0, 0};
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, normals);
  // Size 2 with stride 8 is an unusual setting, so it would be noticed if the lists left their own
  // layout behind.
  glVertexPointer(2, GL_FLOAT, 8, positions);
  OwnedBitmap a(2, 2, 32);
  fill32(a.get(), kRed);
  put(a.get(), 0, 0, 10, 10);
  gen_bit_end_frame();
  EXPECT_RGB(EngineGl::pixel(5, 5), kRed);
  // The normal array was switched on by the caller and must be on again. The vertex array was
  // given a pointer but never switched on, so it must be off.
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
  void* pointer = nullptr;
  glGetPointerv(GL_NORMAL_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, normals);
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, positions);
  GLint size = 0, stride = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(stride, 8);
  // Puts OpenGL's initial array state back, so later tests do not draw with pointers to these
  // arrays.
  glDisableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  glVertexPointer(4, GL_FLOAT, 0, nullptr);
}

TEST_F(SpriteGl, NegativeTextureNumberIsReported) {
  const float d[4] = {0, 0, 1, 1}, s[4] = {0, 0, 1, 1};
  gen_bit_add_to_list(-1, d, s, 0);
  EXPECT_NE(folder.read("error.txt").value_or("").find("gen_bit_add_to_list: out of range -1"), std::string::npos);
}

TEST_F(SpriteGl, EmptyBitmapPutQueuesNothingAndReportsNothing) {
  ZN_BITMAP empty{};
  const ZN_RECT d = {0, 0, 640, 480}, s = {0, 0, 0, 0};
  const GEN_BIT_STATS before = gen_bit_stats();
  // A bitmap without pixels counts as success: no texture is made and no vertices are added.
  EXPECT_EQ(gen_wrap_bit_3d_put(&empty, &d, &s, 2), 1);
  gen_bit_end_frame();
  EXPECT_EQ(gen_bit_stats().vertices, before.vertices);
  EXPECT_EQ(empty.texture, 0u);
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST_F(SpriteGl, FreeSlotReleasesTheBitmapsTexture) {
  OwnedBitmap bitmap(2, 2, 32);
  put(bitmap.get(), 0, 0, 10, 10);
  gen_bit_end_frame();
  // The number is taken before the release, which sets the field to 0.
  const GEN_TEX_NUMBER n = static_cast<GEN_TEX_NUMBER>(bitmap.get()->texture) - 1;
  EXPECT_EQ(gen_wrap_bit_3d_free(bitmap.get()), 1);
  EXPECT_EQ(bitmap.get()->texture, 0u);
  GEN_TEXTURE t;
  gen_tex_get(n, &t);
  EXPECT_EQ(t.in_use, 0);
}

TEST_F(SpriteGl, FrameReadBackRunsTopDown) {
  // GL row 1 green, row 0 red: the bitmap's first row is GL row y + 1.
  glEnable(GL_SCISSOR_TEST);
  // The scissor limits each clear to one row of five pixels, which paints the rows without using
  // any sprite code.
  glScissor(0, 0, 5, 1);
  glClearColor(1, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 1, 5, 1);
  glClearColor(0, 1, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  OwnedBitmap out(1, 1, 24);
  zn_bit_free(out.get());
  const ZN_RECT rect = {0, 0, 5, 2};  // an odd width: rows of 15 bytes
  // The rectangle's y counts rows from the bottom of the window here, and the rows are turned over
  // on the way out, so the green upper row comes first.
  ASSERT_EQ(gen_wrap_bit_3d_get(out.get(), &rect, 0), 1);
  EXPECT_EQ(out.get()->bpp, 24);
  EXPECT_EQ(Rgb(out.get()->pixels, out.get()->pixels + 3), kGreen);
  EXPECT_EQ(Rgb(out.get()->pixels + 15, out.get()->pixels + 18), kRed);
  zn_bit_free(out.get());
}

// The snapshot writes through the file library, whose tracked memory must be up before the engine
// allocates anything.
class SnapshotGl : public SpriteGl {
 protected:
  static void SetUpTestSuite() {
    // This replaces the base fixture's set-up, so it has to open the context itself once the
    // library is running.
    io = new IoLibrary(0);
    ready = EngineGl::open(kW, kH);
  }
  static void TearDownTestSuite() {
    // Taken down in the opposite order: the engine releases its memory while the library that
    // tracks it still exists.
    EngineGl::close();
    delete io;
  }
  static IoLibrary* io;
};
IoLibrary* SnapshotGl::io = nullptr;

// F9 between frames finds the back buffer cleared: the picture is written by the next frame end,
// from that frame, before it is swapped; frames without a request write nothing.
TEST_F(SnapshotGl, ASnapshotBetweenFramesIsWrittenFromTheNextFrameBeforeItsSwap) {
  gen_wrap_register_3d_interface();
  // The display state is global. It is saved here and put back at the end, because the assigned
  // screen uses pixels owned by a local bitmap.
  ZN_BITMAP saved_screen = zn_dsp.screen;
  const uint32_t saved_mode = zn_dsp.mode_3d;
  OwnedBitmap screen(kW, kH, 16);
  zn_dsp.screen = *screen.get();
  zn_dsp.mode_3d = 1;
  OwnedBitmap blue(2, 2, 32), red(2, 2, 32);
  fill32(blue.get(), kBlue);
  fill32(red.get(), kRed);

  put(blue.get(), 0, 0, kW, kH);
  zn_3d_frame_end(0);
  EXPECT_FALSE(folder.read("Snap0000.tga").has_value()) << "no request, no picture";
  // A request is just noted, so a second one before the next frame end changes nothing.
  ASSERT_EQ(zn_dsp_snapshot(), 1);
  ASSERT_EQ(zn_dsp_snapshot(), 1);
  EXPECT_FALSE(folder.read("Snap0000.tga").has_value()) << "nothing to read until the next frame";
  put(red.get(), 100, 40, 16, 8);
  // This frame end writes the picture. The one after it finds the request already served and must
  // not write another.
  zn_3d_frame_end(0);
  zn_3d_frame_end(0);

  ZN_BITMAP shot{};
  ASSERT_EQ(zn_bit_tga_read(&shot, "Snap0000.tga", 0), 1);
  EXPECT_FALSE(folder.read("Snap0001.tga").has_value()) << "two presses before one frame: one picture";
  ASSERT_EQ(shot.width, kW);
  ASSERT_EQ(shot.height, kH);
  auto at = [&](int x, int y) {
    const uint8_t* p = shot.pixels + (static_cast<size_t>(y) * kW + x) * 3;
    return Rgb(p, p + 3);
  };
  EXPECT_RGB(at(100, 40), kRed);
  // The sprite spans x from 100 to 115 and y from 40 to 47, so this is its last pixel and x = 116
  // is the first beyond it.
  EXPECT_RGB(at(115, 47), kRed);
  EXPECT_RGB(at(116, 47), (Rgb{0, 0, 0})) << "cleared by the frame end before, not the blue frame";
  EXPECT_RGB(at(5, 5), (Rgb{0, 0, 0}));
  zn_bit_free(&shot);
  zn_dsp.screen = saved_screen;
  zn_dsp.mode_3d = saved_mode;
  // Takes the registered 3D interface out again, so that later tests start without it.
  zn_dsp_3d_interface_set(nullptr);
}

TEST_F(SpriteGl, GlOneOneArraysServeWithoutTheExtension) {
  // The choice between the extension and the core arrays is made during initialisation, so the
  // switch can be set back before anything is drawn.
  gen_gl_vertex_array_ext_disable(true);
  gen_gl_init_vertex_array();
  gen_gl_vertex_array_ext_disable(false);
  EXPECT_FALSE(gen_gl_vertex_array_is_ext());
  OwnedBitmap a(2, 2, 32);
  fill32(a.get(), kRed);
  put(a.get(), 0, 0, 100, 100);
  gen_bit_end_frame();
  EXPECT_RGB(EngineGl::pixel(50, 50), kRed);
  EXPECT_NE(folder.read("error.txt").value_or("").find("GL_EXT_vertex_array extension not supported by the driver"),
            std::string::npos);
  // Initialises once more to give the following tests the extension's arrays again.
  gen_gl_init_vertex_array();
  EXPECT_TRUE(gen_gl_vertex_array_is_ext());
}

// A driver that names the extension but hands out no entry for one of its functions: the report
// names the function and GL 1.1's arrays serve.
TEST_F(SpriteGl, AnExtensionEntryTheDriverLacksIsReportedAndTheCoreArraysServe) {
  os_fault_set(OS_FAULT_GL_PROC, 2, 1);
  gen_gl_init_vertex_array();
  // The fault must be gone before the arrays are initialised again below, or that attempt would
  // find an entry missing too.
  os_fault_clear_all();
  EXPECT_FALSE(gen_gl_vertex_array_is_ext());
  EXPECT_NE(folder.read("error.txt").value_or("").find("gen_gl_init_extension: failed to init glColorPointerEXT"),
            std::string::npos)
      << folder.read("error.txt").value_or("");
  OwnedBitmap a(2, 2, 32);
  fill32(a.get(), kRed);
  put(a.get(), 0, 0, 100, 100);
  gen_bit_end_frame();
  EXPECT_RGB(EngineGl::pixel(50, 50), kRed);
  // Returns to the extension for later tests, and shows that one failed attempt does not rule it
  // out for good.
  gen_gl_init_vertex_array();
  EXPECT_TRUE(gen_gl_vertex_array_is_ext());
}

TEST_F(SpriteGl, PlatformCopyInThreeDBecomesASpriteAtItsPlace) {
  gen_wrap_register_3d_interface();
  OwnedBitmap screen(kW, kH, 32), picture(16, 8, 24);
  for (int i = 0; i < 16 * 8; ++i) {
    uint8_t* p = picture.get()->pixels + 3 * i;
    p[0] = 0, p[1] = 0, p[2] = 255;
  }
  const ZN_RECT at = {100, 40, 16, 8};
  // With the 3D interface registered, the platform's copy goes to the sprite lists and leaves the
  // screen bitmap's pixels alone.
  zn_bit_copy_3d(screen.get(), picture.get(), &at, nullptr, 0);
  gen_bit_end_frame();  // the frame end's drawing, read back before its swap
  OwnedBitmap shot(1, 1, 24);
  zn_bit_free(shot.get());
  const ZN_RECT rect = {0, 0, kW, kH};
  ASSERT_EQ(zn_dsp_3d.bit_3d_get(shot.get(), &rect, 0), 1);
  auto at_pixel = [&](int x, int y) {
    const uint8_t* p = shot.get()->pixels + (static_cast<size_t>(y) * kW + x) * 3;
    return Rgb(p, p + 3);
  };
  EXPECT_RGB(at_pixel(100, 40), kBlue);   // top-left corner of the copy, rows from the top
  EXPECT_RGB(at_pixel(115, 47), kBlue);   // bottom-right corner
  EXPECT_RGB(at_pixel(116, 47), kGrey);
  EXPECT_RGB(at_pixel(100, 48), kGrey);
  // Byte 2 of the pixel at (100, 40) is the blue channel, which would be 255 if the copy had gone
  // into the bitmap.
  EXPECT_EQ(screen.get()->pixels[(40 * kW + 100) * 4 + 2], 0);  // nothing drawn into the screen bitmap
  zn_dsp_3d_interface_set(nullptr);
}

TEST(SpriteMapping, DestinationInNormalisedDeviceCoordinates) {
  struct Case {
    ZN_RECT viewport, destination;
    float expected[4];
  };
  // The results are left, top, width and height on axes from -1 to 1 with y upwards. 640 pixels
  // span 2 units, so a width of 320 gives 1. In the odd case, dividing by 320.5 would put x = 320
  // slightly left of the centre.
  const Case cases[] = {
      {{0, 0, 640, 480}, {0, 0, 320, 240}, {-1, 1, 1, 1}},
      {{0, 0, 640, 480}, {640, 480, 0, 0}, {1, -1, 0, 0}},
      {{0, 0, 641, 480}, {320, 0, 320, 240}, {0, 1, 1, 1}},  // odd width: W / 2 is 320
      {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},            // no viewport: no division by zero
  };
  for (const Case& c : cases) {
    float out[4];
    gen_wrap_destination_ndc(&c.destination, c.viewport, out);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.viewport.width << " " << i;
  }
}

TEST(SpriteMapping, GenericRendererIsSoftware) {
  // The name "GDI Generic" gives 0. The other two give 8, even though llvmpipe also renders on the
  // processor and the null pointer names no renderer.
  EXPECT_EQ(gen_wrap_3d_hardware_flag("GDI Generic"), 0);
  EXPECT_EQ(gen_wrap_3d_hardware_flag("llvmpipe (LLVM 15.0.6, 256 bits)"), 8);
  EXPECT_EQ(gen_wrap_3d_hardware_flag(nullptr), 8);
}

}  // namespace

namespace {

// Runs last in its own process: the engine goes down while bitmaps still hold textures, as the
// game's fonts do until the platform's shut-down.
TEST(SpriteShutdown, BitmapFreedAfterTheEngineStopsReportsNothing) {
  TempFolder folder;
  // This test stands outside the fixture because it has to close the engine halfway through.
  if (!EngineGl::open(64, 64)) GTEST_SKIP() << "no display";
  OwnedBitmap late(2, 2, 32);
  const ZN_RECT d = {0, 0, 8, 8}, s = {0, 0, 2, 2};
  gen_wrap_bit_3d_put(late.get(), &d, &s, 0);
  gen_bit_end_frame();
  ASSERT_NE(late.get()->texture, 0u);
  EngineGl::close();
  // The texture went down with the engine, so freeing the bitmap has to clear its field and
  // succeed without looking the number up in a table that is gone.
  EXPECT_EQ(gen_wrap_bit_3d_free(late.get()), 1);
  EXPECT_EQ(late.get()->texture, 0u);
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

}  // namespace
