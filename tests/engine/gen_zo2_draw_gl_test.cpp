// ZO2 models drawn under a real GL context and read back.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_gl.h"
#include "gen_cull.h"
#include "gen_zaf.h"
#include "gen_zn.h"
#include "gen_zo2.h"
#include "gen_zone.h"
#include "model_fixture.h"
#include "gen_info.h"
#include "gen_tex.h"
#include "zn_error.h"
#include "zn_mem.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_str.h"

namespace {

constexpr int kSize = 64;

// A square of half-size h in the z = 0 plane of its object, facing +z.
std::vector<Vec3> square(float h) {
  return {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, -h, 0}, {h, h, 0}, {-h, h, 0}};
}

// One reference placing a square with its own plain material of this colour and opacity.
void add_square(Zo2Writer& w, const std::string& object, const std::string& reference, float x, float y, float z,
                float h, std::array<uint8_t, 4> rgba) {
  Zo2FaceGroupSpec face;
  face.num_vertices = 6;
  face.vertices = w.vertices(square(h));
  Zo2MaterialSpec material;
  material.red = rgba[0];
  material.green = rgba[1];
  material.blue = rgba[2];
  material.opacity = rgba[3];
  w.materials.push_back(material);
  Zo2MaterialGroupSpec group;
  group.material = static_cast<uint16_t>(w.materials.size());
  group.faces = {face};
  const uint16_t o = w.object(object, {group});
  w.objects[o].sphere[3] = h * 1.5f;
  w.reference(o, w.translation(x, y, z), reference);
}

class Zo2DrawGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static ZN_MODULE_CONFIG quiet{0};
    static ZN_MEM_CONFIG mem{{0}, 8 << 20};
    static ZN_IO_CONFIG io{};
    zn_error_init(&quiet);
    zn_list_init(&quiet);
    zn_mem_init(&mem);
    zn_str_init(&quiet);
    zn_io_init(&io);
    ready = EngineGl::open(kSize, kSize);
  }
  static void TearDownTestSuite() {
    // What the drawing and the logs keep lives in the tracked heap that goes down here.
    gen_mgr2_free_draw_lists();
    gen_info_deinit();
    zn_io_deinit();
    zn_str_deinit();
    zn_mem_deinit();
    zn_list_deinit();
    zn_error_deinit();
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no display";
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gen_frustum_update();
    zn_3d_render_context.node_lit = 0;
    gen_zo2_set_pass(0);
  }
  void TearDown() override {
    gen_zo2_free(&model);
    gen_zo2_set_pass(0);
  }
  void load(const Zo2Writer& w) {
    w.write("d.zo2");
    gen_zo2_load(&model, "d.zo2");
    ASSERT_EQ(model.in_use, 1);
  }
  void draw(int32_t pass) {
    glClear(GL_COLOR_BUFFER_BIT);
    gen_zo2_set_pass(pass);
    gen_zo2_draw(&model, nullptr, nullptr);
  }
  static std::vector<uint8_t> at(int x, int y) { return EngineGl::pixel(x, y); }
  static bool dark(int x, int y) {
    const auto p = at(x, y);
    return p[0] + p[1] + p[2] == 0;
  }
  static bool ready;
  TempFolder folder;
  GEN_ZO2_MODEL model{};
};
bool Zo2DrawGl::ready = false;

struct PassCase {
  int32_t pass;
  bool left, right, centre;
};

TEST_F(Zo2DrawGl, PassesPickReferencesByTheirTranslucentNameAndInvisibleOnesNeverDraw) {
  Zo2Writer w;
  add_square(w, "a", "plain", -3, 0, -10, 1, {255, 0, 0, 255});
  add_square(w, "b", "glass TRANSLUCEN", 3, 0, -10, 1, {0, 255, 0, 255});
  add_square(w, "c", "helper DUMMY", 0, 0, -10, 1, {0, 0, 255, 255});
  load(w);
  const PassCase cases[] = {{0, true, false, false}, {1, false, true, false}, {2, true, true, false}};
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.pass);
    draw(c.pass);
    EXPECT_EQ(!dark(kSize / 2 - 19, kSize / 2), c.left);
    EXPECT_EQ(!dark(kSize / 2 + 19, kSize / 2), c.right);
    EXPECT_EQ(!dark(kSize / 2, kSize / 2), c.centre);
  }
  draw(0);
  EXPECT_EQ(at(kSize / 2 - 19, kSize / 2), (std::vector<uint8_t>{255, 0, 0}));
  // A reference in a zone the camera cannot see is left out once the node's zones are worked out.
  model.references[0].zone = 5;
  draw(0);
  EXPECT_FALSE(dark(kSize / 2 - 19, kSize / 2));
  zn_3d_render_context.zones_computed = 1;
  draw(0);
  EXPECT_TRUE(dark(kSize / 2 - 19, kSize / 2));
  model.references[0].zone = -1;
  draw(0);
  EXPECT_FALSE(dark(kSize / 2 - 19, kSize / 2));
  zn_3d_render_context.zones_computed = 0;
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST_F(Zo2DrawGl, ReferencesInUnseenZonesAreSkippedOnceTheNodesZonesAreComputed) {
  Zo2Writer w;
  add_square(w, "a", "seen", -3, 0, -10, 1, {255, 0, 0, 255});
  add_square(w, "b", "unseen", 3, 0, -10, 1, {0, 255, 0, 255});
  add_square(w, "c", "nowhere", 0, 0, -10, 1, {0, 0, 255, 255});
  load(w);
  // Two zones without a portal: from the first, the second is not seen.
  ZN_3D_WORLD world;
  zn_3d_world_init(&world);
  for (int32_t zone = 0; zone < 2; ++zone) {
    zn_3d_world_add_zone(&world);
    ZN_3D_SUBZONE s;
    zn_3d_subzone_init(&s);
    const float plane[4] = {zone ? -1.0f : 1.0f, 0, 0, 0};
    zn_3d_subzone_add_plane(&s, plane);
    zn_3d_zone_add_subzone(&world, zone, &s);
  }
  const float camera[3] = {1, 0, 0};
  zn_3d_world_create_visibility_list(&world, camera);
  ASSERT_EQ(zn_3d_zone_visible(0), 1);
  ASSERT_EQ(zn_3d_zone_visible(1), 0);
  model.references[0].zone = 0;
  model.references[1].zone = 1;
  model.references[2].zone = -1;
  for (uint8_t computed : {0, 1}) {
    SCOPED_TRACE(computed);
    zn_3d_render_context.zones_computed = computed;
    draw(0);
    EXPECT_FALSE(dark(kSize / 2 - 19, kSize / 2));
    EXPECT_EQ(dark(kSize / 2 + 19, kSize / 2), computed == 1);
    EXPECT_FALSE(dark(kSize / 2, kSize / 2)) << "a reference in no zone is always drawn";
  }
  zn_3d_render_context.zones_computed = 0;
  zn_3d_world_deinit(&world);
}

struct CullCase {
  const char* name;
  float z;
  uint16_t properties;
  bool drawn;
};

TEST_F(Zo2DrawGl, ReferencesAreCulledByTheFrustumAndTheirLevelOfDetail) {
  // Distances from the near plane (at 1): z = -201 is 200 away, z = -401 is 400.
  const CullCase cases[] = {
      {"q#cust 200 400", -201, 0, true},
      {"q#cust 200 400", -401, 0, false},
      {"q#cust 200 400", -150, 0, false},
      {"q#cust 200 400", -401, GEN_ZO2_NO_CULLING, true},
      {"q", 50, 0, false},  // behind the camera
      {"q#far", -500, 0, true},
      {"q#close", -500, 0, false},
  };
  for (const CullCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.z);
    Zo2Writer w;
    w.properties = c.properties;
    add_square(w, c.name, "r", 0, 0, c.z, -c.z, {255, 255, 255, 255});
    gen_zo2_free(&model);
    load(w);
    draw(0);
    EXPECT_EQ(!dark(kSize / 2, kSize / 2), c.drawn);
    // Every push of a drawn reference was popped.
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
  }
}

struct OpacityCase {
  uint8_t opacity;
  int32_t pass;
  int red_min, red_max;
};

TEST_F(Zo2DrawGl, OpacityIsAlphaTestedInTheOpaquePassAndBlendedElsewhere) {
  const OpacityCase cases[] = {
      {255, 0, 255, 255},  // neither
      {140, 0, 255, 255},  // alpha 0.55 passes GREATER 0.5, drawn solid
      {100, 0, 0, 0},      // alpha 0.39 fails the test
      {100, 2, 95, 105},   // blended over black: 255 x 100 / 255
      {255, 2, 255, 255},
  };
  for (const OpacityCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.opacity) << " in pass " << c.pass);
    Zo2Writer w;
    add_square(w, "a", "r", 0, 0, -5, 2, {255, 0, 0, c.opacity});
    gen_zo2_free(&model);
    load(w);
    draw(c.pass);
    const int red = at(kSize / 2, kSize / 2)[0];
    EXPECT_GE(red, c.red_min);
    EXPECT_LE(red, c.red_max);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  }
}

TEST_F(Zo2DrawGl, VertexColoursAreConvertedOnceAndOnlyUsedInTheOpaquePass) {
  Zo2Writer w;
  Zo2FaceGroupSpec face;
  face.num_vertices = 6;
  face.vertices = w.vertices(square(2));
  face.colours = w.colours(std::vector<std::array<uint32_t, 4>>(6, {0, 0, 255, 255}));
  Zo2MaterialGroupSpec group;
  group.properties = 4;
  group.material = 1;
  group.faces = {face};
  Zo2MaterialSpec material;
  material.red = 255;
  material.green = material.blue = 0;
  w.materials = {material};
  w.reference(w.object("c", {group}), w.translation(0, 0, -5), "r");
  load(w);
  draw(0);
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 0, 255}));
  GEN_ZO2_FACE_GROUP& fg = model.internal_references[0].material_groups[0].face_groups[0];
  EXPECT_EQ(fg.properties & 0x80, 0x80);
  float values[4];
  std::memcpy(values, model.vertex_data + fg.colours, sizeof values);
  EXPECT_FLOAT_EQ(values[2], 1.0f);
  EXPECT_FLOAT_EQ(values[0], 0.0f);
  draw(0);  // no second division
  std::memcpy(values, model.vertex_data + fg.colours, sizeof values);
  EXPECT_FLOAT_EQ(values[2], 1.0f);
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 0, 255}));
  draw(2);  // colours ignored outside the opaque pass: the material's red shows
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(Zo2DrawGl, AnimationDataMustMatchTheKindOfModel) {
  Zo2Writer w;
  add_square(w, "a", "r", 0, 0, -5, 2, {255, 255, 255, 255});
  load(w);
  GEN_ZAF zaf{};
  glClear(GL_COLOR_BUFFER_BIT);
  gen_zo2_draw(&model, nullptr, &zaf);
  EXPECT_TRUE(dark(kSize / 2, kSize / 2));
  EXPECT_NE(folder.read("error.txt").value_or("").find(
                "gen_zo2_draw: sending animation data for a model that doesnt needs it"),
            std::string::npos);
  model.header.properties |= GEN_ZO2_SKINNED;
  gen_zo2_draw(&model, nullptr, nullptr);
  EXPECT_TRUE(dark(kSize / 2, kSize / 2));
  EXPECT_NE(folder.read("error.txt").value_or("").find(
                "gen_zo2_draw: you have to specify the animation data for the skeletal model"),
            std::string::npos);
  ZN_3D_OBJECT_STATE* no_state = nullptr;
  gen_zo2_draw(&model, no_state, &zaf);
  EXPECT_NE(folder.read("error.txt").value_or("").find("gen_zo2_draw: object state cant be NULL"), std::string::npos);
  EXPECT_TRUE(dark(kSize / 2, kSize / 2));
}

TEST_F(Zo2DrawGl, TexturesAreFoundBesideTheModelSharedByNameAndReleasedWithIt) {
  std::filesystem::create_directories("Data/Course");
  std::filesystem::create_directories("data/course");
  png_write_solid("data/course/wall.png", 4, 4, {0, 200, 0});
  Zo2Writer w;
  add_square(w, "a", "r", -3, 0, -10, 1, {255, 255, 255, 255});
  add_square(w, "b", "s", 3, 0, -10, 1, {255, 255, 255, 255});
  w.materials[0].maps[0] = {1.0f, "C:\\Art\\Wall.TGA"};
  w.materials[1].maps[0] = {1.0f, "wall.png"};
  // The folder of the texture names is the model's, in lower case.
  w.write("Data/Course/Island.zo2");
  gen_zo2_load(&model, "Data\\Course\\Island.zo2");
  ASSERT_EQ(model.in_use, 1);
  const GEN_TEX_NUMBER t = model.materials[0].texture;
  ASSERT_GE(t, 0);
  EXPECT_EQ(model.materials[1].texture, t);
  EXPECT_EQ(gen_tex_search("data\\course\\wall.png"), t);
  GEN_TEXTURE record{};
  gen_tex_get(t, &record);
  EXPECT_EQ(record.use_count, 2);
  EXPECT_NE(folder.read("history.txt").value_or("").find("texture already found in memory\n"), std::string::npos);
  // Drawn by a node, the opaque pass queues both groups in the texture's list and draws them after.
  gen_zo2_properties_set(&model, GEN_ZO2_DRAWN_BY_NODE);
  draw(0);
  EXPECT_EQ(at(kSize / 2 - 19, kSize / 2), (std::vector<uint8_t>{0, 200, 0}));
  EXPECT_EQ(at(kSize / 2 + 19, kSize / 2), (std::vector<uint8_t>{0, 200, 0}));
  int32_t queued = 0;
  gen_mgr2_draw_groups(&queued);
  EXPECT_EQ(queued, 2);
  glDisable(GL_TEXTURE_2D);
  gen_zo2_free(&model);
  EXPECT_EQ(gen_tex_search("data\\course\\wall.png"), -1);
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");
}

struct ReflectionCase {
  float amount;
  std::vector<uint8_t> colour;  // a white base under a green reflection
};

TEST_F(Zo2DrawGl, ReflectionsBlendByTheirAmountAndCoverWhenFull) {
  png_write_solid("env.png", 4, 4, {0, 200, 0});
  const ReflectionCase cases[] = {{0.5f, {127, 227, 127}}, {1.0f, {0, 200, 0}}, {0.0f, {255, 255, 255}}};
  for (const ReflectionCase& c : cases) {
    SCOPED_TRACE(c.amount);
    Zo2Writer w;
    add_square(w, "a", "r", 0, 0, -5, 2, {255, 255, 255, 255});
    w.materials[0].maps[5] = {c.amount, "env.tga"};
    gen_zo2_free(&model);
    load(w);
    draw(0);
    const std::vector<uint8_t> p = at(kSize / 2, kSize / 2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.colour[k], 2) << k;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    glDisable(GL_TEXTURE_2D);
  }
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");
}

TEST_F(Zo2DrawGl, SkinnedModelsAreDrawnInTheirAnimatedPose) {
  // A square at z = -5 whose six vertices each follow the one bone; frame 1 moves it out of sight.
  Zo2Writer w;
  w.properties = GEN_ZO2_SKINNED;
  Zo2FaceGroupSpec face;
  face.num_vertices = 6;
  const std::vector<Vec3> points = square(2);
  face.vertices = w.vertices(points);
  face.normals = w.vertices(std::vector<Vec3>(6, {0, 0, 1}));
  Zo2MaterialGroupSpec group;
  group.properties = 1;
  group.faces = {face};
  w.reference(w.object("s", {group}), w.identity_matrix(), "r");
  for (uint32_t k = 0; k < 6; ++k)
    w.skeletal_data += skin_record(static_cast<uint32_t>(w.skeletal_data.size()), {0}, {{16 * k, 96 + 16 * k}},
                                   {{points[k][0], points[k][1], points[k][2] - 5, 1, 0, 0, 1, 0}});
  load(w);
  file_write("s.zaf", zaf_bytes({{"away", 0, 2}}, {{translation_matrix(0, 0, 0)}, {translation_matrix(0, 50, 0)}}));
  GEN_ZAF zaf{};
  ASSERT_EQ(gen_zaf_load(&zaf, "s.zaf"), 0);
  ZN_3D_OBJECT_STATE state{0, 0, 0.0f};
  glClear(GL_COLOR_BUFFER_BIT);
  gen_zo2_draw(&model, &state, &zaf);
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 255, 255}));
  state.time = 0.5f;  // frame 1: fifty units up
  glClear(GL_COLOR_BUFFER_BIT);
  gen_zo2_draw(&model, &state, &zaf);
  EXPECT_TRUE(dark(kSize / 2, kSize / 2));
  gen_zaf_free(&zaf);
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

}  // namespace
