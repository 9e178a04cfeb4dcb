// The world of nodes and its two-pass render.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine_gl.h"
#include "gen_zn_matrix.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"

namespace {

// The render hands each drawn node to its callbacks; the model is a loaded one without references, so
// drawing it draws nothing.
GEN_ZO2_MODEL empty_model = [] {
  GEN_ZO2_MODEL m{};
  m.in_use = 1;
  return m;
}();
GEN_ZO2_MODEL* const kModel = &empty_model;
std::vector<int> drawn;
// A callback receives nothing but the node, so the node's number travels in spare[0] and the order
// is gathered in a global that SetUp clears.
void record(ZN_3D_NODE* node) { drawn.push_back(static_cast<int>(node->spare[0])); }

class WorldGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready = EngineGl::open(64, 64); }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    zn_3d_world_init(&world);
    drawn.clear();
  }
  void TearDown() override {
    // TearDown also runs when SetUp has skipped the test. The world is then still zero-filled, and
    // deiniting it would report an error.
    if (world.flags) zn_3d_world_deinit(&world);
  }
  int add(uint32_t flags) {
    const int n = zn_3d_world_add_node(&world, kModel, record);
    // Fetched after the add and not kept for later ones, since adding can grow the node array and
    // may move it.
    ZN_3D_NODE* node = zn_3d_world_get_node_pointer(&world, n);
    node->flags = flags;
    node->spare[0] = static_cast<float>(n);
    return n;
  }
  static bool ready;
  TempFolder folder;
  ZN_3D_WORLD world{};
};
bool WorldGl::ready = false;

TEST_F(WorldGl, PassesVisitOpaqueThenTranslucentAndSkipHidden) {
  add(0);
  add(ZN_3D_NODE_TRANSLUCENT);
  add(ZN_3D_NODE_HIDDEN);
  add(ZN_3D_NODE_HIDDEN | ZN_3D_NODE_TRANSLUCENT);
  add(ZN_3D_NODE_STATIC);
  zn_3d_world_render(&world);
  // The first pass calls every node that is not hidden, translucent ones included, giving 0, 1, 4;
  // the second calls only the translucent ones, giving 1 again. Hidden wins over translucent, so
  // node 3 is in neither.
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 4, 1}));
  // Node 4 was added with the static flag alone, so the render itself must have set this one.
  EXPECT_TRUE(zn_3d_world_get_node_pointer(&world, 4)->flags & ZN_3D_NODE_ZONES_COMPUTED);
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST_F(WorldGl, NodeTransformIsTranslateRotateYXZThenScale) {
  const int n = add(0);
  ZN_3D_NODE* node = zn_3d_world_get_node_pointer(&world, n);
  node->position[0] = 3;
  node->rotation[0] = 20;
  node->rotation[1] = 45;
  node->rotation[2] = -10;
  node->scale[1] = 2;
  // Static, so that a lambda without captures can write to it.
  static float seen[16];
  // Takes the place of record and reads the matrix in force when the callback runs, so the node's
  // transform has to be loaded before that.
  node->pre_draw = [](ZN_3D_NODE*) { glGetFloatv(GL_MODELVIEW_MATRIX, seen); };
  zn_3d_world_render(&world);
  float expected[16];
  // Copied after the render, so that it is the view the node was drawn with. The order of the
  // calls below is what is tested: rotation[1] goes in before rotation[0], and swapping them would
  // give another matrix.
  zn_3d_matrix_copy(expected, zn_3d_render_context.view_matrix);
  zn_3d_matrix_translate(expected, 3, 0, 0);
  zn_3d_matrix_rotate_y(expected, 45);
  zn_3d_matrix_rotate_x(expected, 20);
  zn_3d_matrix_rotate_z(expected, -10);
  zn_3d_matrix_scale(expected, 1, 2, 1);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(seen[i], expected[i], 1e-4f) << i;
}

TEST_F(WorldGl, TwentyOverridesStopTheRender) {
  add(ZN_3D_NODE_TRANSLUCENT);
  const int n = add(0);
  add(0);
  // The limit itself is already too many. Node 0 is called, the render stops at node 1 before its
  // callback, node 2 is not reached, and translucent node 0 gets no second call.
  zn_3d_world_get_node_pointer(&world, n)->num_reference_matrices = ZN_3D_WR_MAX_BACK_MATRICES;
  zn_3d_world_render(&world);
  EXPECT_EQ(drawn, (std::vector<int>{0}));  // no further nodes, no translucent pass
  EXPECT_NE(folder.read("error.txt").value_or("").find(
                "zn_3d_world_render: node->num_reference_matrices>=ZN_3D_WR_MAX_BACK_MATRICES"),
            std::string::npos);
  // Put back so that the deinit in TearDown does not meet a count with no matrices behind it.
  zn_3d_world_get_node_pointer(&world, n)->num_reference_matrices = 0;
}

TEST_F(WorldGl, NodesGrowByTwentyAndLogIt) {
  // Nodes 0 to 19 fill the first twenty places and node 20 needs the next twenty. That makes two
  // log entries, which run together because no line break is written.
  for (int i = 0; i < 21; ++i) EXPECT_EQ(zn_3d_world_add_node(&world, nullptr, nullptr), i);
  EXPECT_EQ(world.max_nodes, 40);
  const std::string log = folder.read("history.txt").value_or("");
  EXPECT_EQ(log, "allocating world nodesallocating world nodes");
  ZN_3D_NODE copy{};
  // Node 20 is the last one and lies in the grown part, so its scale of 1 shows that new places
  // get their defaults too. Number 21 equals the node count and is the first one refused.
  zn_3d_world_get_node(&world, &copy, 20);
  EXPECT_EQ(copy.scale[2], 1.0f);
  zn_3d_world_get_node(&world, &copy, 21);
  EXPECT_NE(folder.read("error.txt").value_or("").find("zn_3d_world_get_node: out of range"), std::string::npos);
}

TEST_F(WorldGl, CameraDefaultsAndTheYAngleWrap) {
  ZN_3D_CAMERA camera;
  zn_3d_world_get_camera(&world, &camera);
  EXPECT_EQ(camera.scale[0], 0.05f);
  EXPECT_EQ(camera.near_clip, 2.0f);
  EXPECT_EQ(camera.far_clip, 8000.0f);
  EXPECT_EQ(camera.fov, 60.0f);
  EXPECT_EQ(camera.aspect, 1.3333334f);
  struct Case {
    float y, stored;
  };
  // -30 gains a turn and 725 loses two. Infinity has no remainder and becomes 0. At 1e20 a float
  // does not change when 360 is taken away, so wrapping by repeated subtraction would never end.
  const Case cases[] = {{-30, 330}, {725, 5}, {360, 0}, {INFINITY, 0}, {1e20f, std::fmod(1e20f, 360.0f)}};
  for (const Case& c : cases) {
    camera.angle[0] = -30;
    camera.angle[1] = c.y;
    zn_3d_world_set_camera(&world, &camera);
    ZN_3D_CAMERA back;
    zn_3d_world_get_camera(&world, &back);
    EXPECT_FLOAT_EQ(back.angle[1], c.stored) << c.y;
    EXPECT_EQ(back.angle[0], -30.0f);  // only y is wrapped
  }
}

TEST_F(WorldGl, DeinitTwiceReportsAndOperationsOnADeadWorldChangeNothing) {
  zn_3d_world_deinit(&world);
  zn_3d_world_deinit(&world);
  EXPECT_EQ(zn_3d_world_add_node(&world, nullptr, nullptr), -1);
  EXPECT_EQ(world.num_nodes, 0);
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("zn_3d_world_deinit: already deinited or was never inited"), std::string::npos);
  EXPECT_NE(log.find("zn_3d_world_add_node: world is not inited"), std::string::npos);
}

TEST_F(WorldGl, SetNodeCopiesTheWholeNodeInAndWrongNumbersAreReported) {
  const int n = add(0);
  ZN_3D_NODE node{};
  // Read first, so that writing the node back changes only the two fields set below. A zero-filled
  // node would lose its callback, and nothing would be drawn for that reason instead of the hidden
  // flag.
  zn_3d_world_get_node(&world, &node, n);
  node.position[1] = 7;
  node.flags = ZN_3D_NODE_HIDDEN;
  zn_3d_world_set_node(&world, &node, n);
  EXPECT_EQ(zn_3d_world_get_node_pointer(&world, n)->position[1], 7.0f);
  zn_3d_world_render(&world);
  EXPECT_TRUE(drawn.empty()) << "the hidden flag came in with the node";
  // The world holds only node 0, so 3 is past the end.
  zn_3d_world_set_node(&world, &node, 3);
  EXPECT_EQ(zn_3d_world_get_node_pointer(&world, -1), nullptr);
  zn_3d_load_mipmaps_info();
  // A zero-filled world was never inited. The check puts the name it is given in front of its
  // message, which is the caller text looked for below.
  ZN_3D_WORLD dead{};
  EXPECT_FALSE(zn_3d_world_check(&dead, "caller"));
  EXPECT_TRUE(zn_3d_world_check(&world, "caller"));
  ZN_3D_CAMERA camera;
  zn_3d_camera_init(&camera);
  zn_3d_camera_deinit(&camera);
  EXPECT_EQ(camera.fov, 60.0f) << "the camera's deinit leaves it as it was";
  const std::string log = folder.read("error.txt").value_or("");
  for (const char* text : {"zn_3d_world_set_node: out of range", "zn_3d_world_get_node_pointer: out of range",
                           "zn_3d_load_mipmaps_info: only for PS2 version", "caller: world is not inited"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
}

}  // namespace
