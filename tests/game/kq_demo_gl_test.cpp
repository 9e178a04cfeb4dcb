// The demo's scene hook draws the course world.
#include <gtest/gtest.h>

#include "box_capture.h"
#include "engine_gl.h"
#include "gen_zn_world.h"
#include "kq_demo.h"
#include "kq_game.h"

namespace {

// Checks that the demo's draw hook makes the course world the render context's world, and that the
// other hooks leave that context alone.
TEST(DemoSceneGl, TheSceneHookRendersTheCourseWorldFromItsCamera) {
  TempFolder folder;
  if (!EngineGl::open(32, 32)) GTEST_SKIP() << "no display";
  ZN_3D_WORLD* world = kq_game_world();
  zn_3d_world_init(world);
  world->camera.position[0] = 4.0f;
  // Cleared first, so a pointer found afterwards must have been set by the draw hook and not by
  // earlier rendering.
  zn_3d_render_context.world = nullptr;
  kq_demo_scene_draw("course");
  EXPECT_EQ(zn_3d_render_context.world, world);
  // The other hooks draw nothing.
  zn_3d_render_context.world = nullptr;
  kq_demo_scene_begin("course");
  kq_demo_scene_end("course");
  kq_demo_item_before();
  kq_demo_item_after();
  kq_demo_started();
  kq_demo_stopped();
  EXPECT_EQ(zn_3d_render_context.world, nullptr);
  zn_3d_world_deinit(world);
  EngineGl::close();
}

}  // namespace
