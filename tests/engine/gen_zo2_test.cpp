#include "gen_zo2.h"

#include <gtest/gtest.h>

#include "box_capture.h"
#include "gen_zn_world.h"

namespace {

TEST(ModelStore, SecondInitIsReportedAndDeinitAllowsAnotherInit) {
  TempFolder folder;
  zn_3d_render_context.node_lit = 1;
  gen_zo2_init();
  EXPECT_TRUE(gen_zo2_is_inited());
  EXPECT_EQ(zn_3d_render_context.node_lit, 0);  // the drawing's node-lighting flag is cleared
  gen_zo2_init();
  EXPECT_NE(folder.read("error.txt").value_or("").find("gen_zo2_init: already inited"), std::string::npos);
  gen_zo2_deinit();
  EXPECT_FALSE(gen_zo2_is_inited());
  gen_zo2_init();
  EXPECT_TRUE(gen_zo2_is_inited());
  gen_zo2_deinit();
}

// The loader wants every array on a float boundary; the light pass takes any offset. Both keep
// every entry inside the block, the last one `element` bytes long, and an empty array fits anywhere.
TEST(ModelVertexArrays, BothRulesBoundTheLastEntryAndOnlyTheLoaderWantsAlignment) {
  struct Case {
    uint32_t offset, count, element, block;
    bool fits, aligned_fits;
  };
  const Case cases[] = {
      {0, 3, 12, 44, true, true},            // last entry at 32, ends at 44
      {0, 3, 12, 43, false, false},          // one byte short
      {4, 3, 16, 52, true, true},            // ends exactly at the block's end
      {2, 3, 12, 46, true, false},           // inside, but off a float boundary
      {6, 0, 12, 0, true, true},             // empty: nothing to place
      {0xFFFFFFF0u, 2, 16, 0xFFFFFFFFu, false, false},  // would wrap in 32 bits
      {0, 0x10000001u, 4, 0xFFFFFFFFu, false, false},   // the stride alone runs past 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gen_zo2_array_fits(c.offset, c.count, c.element, c.block), c.fits) << c.offset << " " << c.block;
    EXPECT_EQ(gen_zo2_aligned_array_fits(c.offset, c.count, c.element, c.block), c.aligned_fits)
        << c.offset << " " << c.block;
  }
}

}  // namespace
