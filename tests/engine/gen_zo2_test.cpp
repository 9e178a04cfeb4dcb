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

}  // namespace
