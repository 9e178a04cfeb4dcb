// ZO2 models drawn under a real GL context and read back.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_gl.h"
#include "gen_coll.h"
#include "gen_cull.h"
#include "gen_ligh.h"
#include "gen_zaf.h"
#include "gen_zn_matrix.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"
#include "gen_zn_zone.h"
#include "model_fixture.h"
#include "gen_info.h"
#include "gen_tex.h"
#include "zn_error.h"
#include "zn_mem.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_str.h"

namespace {

// Width and height of the square drawing surface in pixels. The sample points elsewhere assume 64.
// With the 60 degree view, a point at x = 3, z = -10 lands 3 x 1.732 / 10 x 32 = 16.6 pixels right
// of the middle.
constexpr int kSize = 64;

// A square of half-size h in the z = 0 plane of its object, facing +z.
std::vector<Vec3> square(float h) {
  // Two triangles that share the diagonal from (-h, -h) to (h, h), both counter-clockwise seen
  // from +z. They make six separate vertices, so num_vertices is 6 wherever this list is used.
  return {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, -h, 0}, {h, h, 0}, {-h, h, 0}};
}

// One reference placing a square with its own plain material of this colour and opacity.
void add_square(Zo2Writer& w, const std::string& object, const std::string& reference, float x, float y, float z,
                float h, std::array<uint8_t, 4> rgba) {
  // The object's vertices lie around its own origin. Placement comes from the translation matrix
  // of the reference alone, so x, y and z are in model space.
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
  // Material numbers in a group count from 1, so the size after the push is the number of the
  // material just added, while the same entry is materials[number - 1] in the writer and in the
  // loaded model.
  group.material = static_cast<uint16_t>(w.materials.size());
  group.faces = {face};
  const uint16_t o = w.object(object, {group});
  // The bounding radius has to reach the corners, which lie h x 1.414 from the centre. 1.5 leaves
  // a small margin, so that culling does not drop a square that is partly in view.
  w.objects[o].sphere[3] = h * 1.5f;
  w.reference(o, w.translation(x, y, z), reference);
}


// A square of half-size 2 at z = -5 whose texture coordinates run from 0 to u_max across and 0 to 1 up,
// with a material of this colour naming this texture.
void add_textured_square(Zo2Writer& w, const std::string& reference, const std::string& texture, float u_max = 1,
                         std::array<uint8_t, 3> rgb = {255, 255, 255}) {
  Zo2FaceGroupSpec face;
  face.num_vertices = 6;
  face.vertices = w.vertices(square(2));
  std::vector<Vec3> uv;
  // Maps x from -2..2 to u from 0..u_max. With u_max = 2 the left edge gets 0, the middle 1 and
  // the right edge 2, so the texture is run through twice.
  for (const Vec3& p : square(2)) uv.push_back({(p[0] + 2) / 4 * u_max, (p[1] + 2) / 4, 0});
  face.texture_coordinates = w.vertices(uv);
  Zo2MaterialSpec material;
  material.red = rgb[0];
  material.green = rgb[1];
  material.blue = rgb[2];
  material.maps[0] = {1.0f, texture};
  w.materials.push_back(material);
  Zo2MaterialGroupSpec group;
  // The tests here set 2 for a group with texture coordinates, 1 for one with normals and 4 for
  // one with vertex colours. The value has to agree with the arrays given in the face group.
  group.properties = 2;
  group.material = static_cast<uint16_t>(w.materials.size());
  group.faces = {face};
  const uint16_t o = w.object(reference + "_o", {group});
  w.reference(o, w.translation(0, 0, -5), reference);
}

// Pixel columns over the four quarters of the textured square, at its middle row.
constexpr int kQuarter[4] = {15, 26, 37, 49};

// Opens one GL context for the whole suite and gives each test a known GL state and an empty
// model. A test usually describes a model with Zo2Writer, passes it to load, draws it and reads
// single pixels back. Depth testing is off, so where squares overlap, the one drawn last shows.
class Zo2DrawGl : public ::testing::Test {
 protected:
  // The modules are brought up one by one here and taken down in exactly the reverse order in
  // TearDownTestSuite. A module added to one list needs its mirrored place in the other.
  static void SetUpTestSuite() {
    static ZN_MODULE_CONFIG quiet{0};
    // The tracked heap gets 8 << 20 = 8388608 bytes, shared by all the tests of the suite.
    static ZN_MEM_CONFIG mem{{0}, 8 << 20};
    static ZN_IO_CONFIG io{};
    zn_error_init(&quiet);
    zn_list_init(&quiet);
    zn_mem_init(&mem);
    zn_str_init(&quiet);
    zn_io_init(&io);
    // The result is kept instead of asserted, so that a machine without a display skips these
    // tests in SetUp and does not fail them.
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
    // The macro returns from SetUp, so none of the GL calls below it run, and the test body is not
    // entered either.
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
    // Has to follow both matrix set-ups above, because culling is tested against the view they
    // describe. A test that replaces the projection would need to call it again before relying on
    // culling.
    gen_frustum_update();
    // The render context and the pass are globals that outlive a test, so they are put back here
    // and do not depend on which test ran before.
    zn_3d_render_context.node_lit = 0;
    gen_zo2_set_pass(0);
  }
  void TearDown() override {
    // Also reached by tests that loaded nothing or have freed the model themselves, so
    // gen_zo2_free has to accept a zeroed model and one that is already freed.
    gen_zo2_free(&model);
    gen_zo2_set_pass(0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
  }
  // A world with one node of the model at the origin, its camera as the fixture's projection.
  int32_t world_with_node(ZN_3D_WORLD* world, uint32_t flags) {
    zn_3d_world_init(world);
    world->camera.scale[0] = world->camera.scale[1] = world->camera.scale[2] = 1;
    world->camera.near_clip = 1;
    world->camera.far_clip = 1000;
    world->camera.aspect = 1;
    const int32_t n = zn_3d_world_add_node(world, &model, nullptr);
    // Replaces all the node's flags, including those zn_3d_world_add_node may have set. The node
    // points at the fixture's model, so the world has to be taken down before TearDown frees that
    // model.
    zn_3d_world_get_node_pointer(world, n)->flags = flags;
    return n;
  }
  void render(ZN_3D_WORLD* world) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    zn_3d_world_render(world);
  }
  // Fills the shared model member, so a test that loads several models in a loop calls
  // gen_zo2_free before each load. A failed assertion ends this helper but not the test that
  // called it.
  void load(const Zo2Writer& w) {
    w.write("d.zo2");
    gen_zo2_load(&model, "d.zo2");
    ASSERT_EQ(model.in_use, 1);
  }
  // Draws without object state or animation data, which suits unskinned models only. The modelview
  // is still the identity from SetUp, so the eye sits at the origin and looks down -z.
  void draw(int32_t pass) {
    glClear(GL_COLOR_BUFFER_BIT);
    gen_zo2_set_pass(pass);
    gen_zo2_draw(&model, nullptr, nullptr);
  }
  // Three channels, red, green and blue, with x counted from the left and y from the top row. The
  // collision map test depends on that direction; samples at the middle row hardly notice it.
  static std::vector<uint8_t> at(int x, int y) { return EngineGl::pixel(x, y); }
  // True only for exact black, the clear colour, so a single unit in one channel counts as drawn.
  // The bytes are promoted to int before adding, so the sum cannot wrap.
  static bool dark(int x, int y) {
    const auto p = at(x, y);
    return p[0] + p[1] + p[2] == 0;
  }
  static bool ready;
  // Every test has its own fixture object and with it its own folder, which is why a missing
  // error.txt at the end of a test can stand for no error logged during it.
  TempFolder folder;
  GEN_ZO2_MODEL model{};
};
bool Zo2DrawGl::ready = false;

// Which of three squares should show in a pass: the plain one on the left, the translucent one on
// the right, the dummy in the middle.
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
    // The side squares are centred 16.6 pixels from the middle and reach about 5.5 pixels each
    // way, so they cover columns 10 to 20 and 43 to 54. Columns 13 and 51 fall inside them.
    EXPECT_EQ(!dark(kSize / 2 - 19, kSize / 2), c.left);
    EXPECT_EQ(!dark(kSize / 2 + 19, kSize / 2), c.right);
    EXPECT_EQ(!dark(kSize / 2, kSize / 2), c.centre);
  }
  draw(0);
  EXPECT_EQ(at(kSize / 2 - 19, kSize / 2), (std::vector<uint8_t>{255, 0, 0}));
  // A reference in a zone the camera cannot see is left out once the node's zones are worked out.
  model.references[0].zone = 5;
  // With zones_computed still 0 the zone number has no effect, so the square stays. This draw
  // shows that the later disappearance comes from the flag and not from the number 5.
  draw(0);
  EXPECT_FALSE(dark(kSize / 2 - 19, kSize / 2));
  zn_3d_render_context.zones_computed = 1;
  draw(0);
  EXPECT_TRUE(dark(kSize / 2 - 19, kSize / 2));
  // A reference with zone -1 belongs to no zone and is drawn even while the zones count as
  // computed.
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
    // The two zones are the half spaces either side of x = 0. For the camera at x = 1 the first
    // plane gives 1 and the second -1, so the camera is inside zone 0 and outside zone 1.
    const float plane[4] = {zone ? -1.0f : 1.0f, 0, 0, 0};
    zn_3d_subzone_add_plane(&s, plane);
    zn_3d_zone_add_subzone(&world, zone, &s);
  }
  const float camera[3] = {1, 0, 0};
  zn_3d_world_create_visibility_list(&world, camera);
  // Preconditions for the loop below: if both zones had the same visibility, the pixel checks
  // could not tell skipping from drawing.
  ASSERT_EQ(zn_3d_zone_visible(0), 1);
  ASSERT_EQ(zn_3d_zone_visible(1), 0);
  model.references[0].zone = 0;
  model.references[1].zone = 1;
  model.references[2].zone = -1;
  // The same references are drawn with the flag off and then on. Only the one in zone 1 may change
  // between the two rounds.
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

// The object's name carries the level of detail after the #, and properties goes into the model
// header. drawn says whether the centre pixel should be lit.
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
    // The half-size equals the distance, so for a negative z the square reaches 1.73 times the
    // half-width of the view and covers the centre however far away it is.
    add_square(w, c.name, "r", 0, 0, c.z, -c.z, {255, 255, 255, 255});
    // Releases the previous case's model before load fills the same struct again. In the first
    // round it gets the zeroed model.
    gen_zo2_free(&model);
    load(w);
    draw(0);
    EXPECT_EQ(!dark(kSize / 2, kSize / 2), c.drawn);
    // Every push of a drawn reference was popped.
    GLint depth = 0;
    // The modelview stack has depth 1 when nothing is pushed. A reference that is culled after a
    // push, or drawn without a pop, would leave a larger number.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
  }
}

// The range allowed for the centre's red channel when a pure red square of this opacity is drawn
// over black in this pass.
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
    // The alpha test has to be off again after the draw, or it would go on discarding the
    // fragments of whatever is drawn next.
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  }
}

TEST_F(Zo2DrawGl, VertexColoursAreConvertedOnceAndOnlyUsedInTheOpaquePass) {
  Zo2Writer w;
  Zo2FaceGroupSpec face;
  face.num_vertices = 6;
  face.vertices = w.vertices(square(2));
  // The writer stores colours as four 32-bit integers from 0 to 255. They take the same 16 bytes
  // as four floats, so they can be converted where they lie.
  face.colours = w.colours(std::vector<std::array<uint32_t, 4>>(6, {0, 0, 255, 255}));
  Zo2MaterialGroupSpec group;
  group.properties = 4;
  group.material = 1;
  group.faces = {face};
  Zo2MaterialSpec material;
  // Red against the blue of the vertices, so the pixel tells which of the two colours was used.
  material.red = 255;
  material.green = material.blue = 0;
  w.materials = {material};
  w.reference(w.object("c", {group}), w.translation(0, 0, -5), "r");
  load(w);
  draw(0);
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 0, 255}));
  GEN_ZO2_FACE_GROUP& fg = model.internal_references[0].material_groups[0].face_groups[0];
  // Bit 0x80 marks a face group whose colours are already floats from 0 to 1. It is what keeps a
  // later draw from dividing them again.
  EXPECT_EQ(fg.properties & 0x80, 0x80);
  float values[4];
  // fg.colours is a byte offset into vertex_data. The values are copied out because the bytes
  // there are not typed as floats. Blue should read 255 / 255 = 1; a second division would give
  // 0.0039.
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
  // The frame is cleared once, before the first call, so this check and the ones below also show
  // that none of the refused draws so far has left a pixel.
  EXPECT_TRUE(dark(kSize / 2, kSize / 2));
  EXPECT_NE(folder.read("error.txt").value_or("").find(
                "gen_zo2_draw: sending animation data for a model that doesnt needs it"),
            std::string::npos);
  // Set by hand on a model that was loaded without bone data, so both refusals below have to come
  // before any of that data is used.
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
  // Two different folders where file names are case sensitive, one and the same where they are
  // not. The model is read from the first and its texture from the second.
  std::filesystem::create_directories("Data/Course");
  std::filesystem::create_directories("data/course");
  png_write_solid("data/course/wall.png", 4, 4, {0, 200, 0});
  Zo2Writer w;
  add_square(w, "a", "r", -3, 0, -10, 1, {255, 255, 255, 255});
  add_square(w, "b", "s", 3, 0, -10, 1, {255, 255, 255, 255});
  // The path and the extension in the file are dropped: C:\Art\Wall.TGA becomes wall.png in the
  // model's folder. It therefore meets the second material's plain wall.png, and both share one
  // texture.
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
  // One use for each material that names the texture. Freeing the model has to give back both
  // before the search further down can return -1.
  EXPECT_EQ(record.use_count, 2);
  EXPECT_NE(folder.read("history.txt").value_or("").find("texture already found in memory\n"), std::string::npos);
  // Drawn by a node, the opaque pass queues both groups in the texture's list and draws them after.
  gen_zo2_properties_set(&model, GEN_ZO2_DRAWN_BY_NODE);
  draw(0);
  EXPECT_EQ(at(kSize / 2 - 19, kSize / 2), (std::vector<uint8_t>{0, 200, 0}));
  EXPECT_EQ(at(kSize / 2 + 19, kSize / 2), (std::vector<uint8_t>{0, 200, 0}));
  int32_t queued = 0;
  // The number of queued groups can still be read after draw has drawn them.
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

// The result is base x (1 - amount) + reflection x amount. At 0.5, green is 127.5 + 100 = 227 and
// the other channels are 127. At 1 the reflection replaces the base, and at 0 the base is
// untouched.
TEST_F(Zo2DrawGl, ReflectionsBlendByTheirAmountAndCoverWhenFull) {
  png_write_solid("env.png", 4, 4, {0, 200, 0});
  const ReflectionCase cases[] = {{0.5f, {127, 227, 127}}, {1.0f, {0, 200, 0}}, {0.0f, {255, 255, 255}}};
  for (const ReflectionCase& c : cases) {
    SCOPED_TRACE(c.amount);
    Zo2Writer w;
    add_square(w, "a", "r", 0, 0, -5, 2, {255, 255, 255, 255});
    // Slot 5 holds the reflection map. Its coordinates are generated by GL, so the square needs
    // none of its own, but the generation has to be switched off again after the draw.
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
  // With an identity matrix and vertices at z = 0, the unposed square would lie in the plane of
  // the eye and show nothing. The distance of 5 comes from the skeletal records alone.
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
  // At distance 5 the view reaches only 2.9 units up, so a square moved up by 50 is far outside
  // it.
  EXPECT_TRUE(dark(kSize / 2, kSize / 2));
  // The animation is loaded apart from the model and has to be freed apart from it; TearDown knows
  // only the model.
  gen_zaf_free(&zaf);
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST_F(Zo2DrawGl, TwoOverridesOfOneReferenceDrawTheLastAndTheRenderLeavesTheModelAsItWas) {
  Zo2Writer w;
  add_square(w, "a", "r", 0, 0, -10, 1, {255, 0, 0, 255});
  load(w);
  ZN_3D_WORLD world;
  const int32_t node = world_with_node(&world, 0);
  // Points into the model itself, so later reads through it show whether a render has put the
  // model's own matrix back. Element 14 is the z translation, 12 the x translation.
  const float* own = zn_3d_object_get_reference_matrix_pointer(&model, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_FLOAT_EQ(own[14], -10);
  // The return value is the number of the override within the node, not of the reference: two
  // overrides of reference 0 get 0 and 1.
  EXPECT_EQ(zn_3d_node_add_reference_matrix(&world, node, 0), 0);
  EXPECT_EQ(zn_3d_node_add_reference_matrix(&world, node, 0), 1);
  float m[16];
  zn_3d_node_get_reference_matrix(&world, node, 1, m);
  EXPECT_FLOAT_EQ(m[14], -10) << "an override starts as a copy of the model's matrix";
  m[12] = -3;
  zn_3d_node_set_reference_matrix(&world, node, 0, m);
  m[12] = 3;
  zn_3d_node_set_reference_matrix(&world, node, 1, m);
  // Static because pre_draw is a plain function pointer, so the lambda cannot capture. It copies
  // the matrix in the middle of the render, before the model gets its own one back.
  static float seen[16];
  zn_3d_world_get_node_pointer(&world, node)->pre_draw = [](ZN_3D_NODE* n) {
    zn_3d_matrix_copy(seen, zn_3d_object_get_reference_matrix_pointer(n->model, 0));
  };
  render(&world);
  EXPECT_FLOAT_EQ(seen[12], 3) << "the overrides are put in place in order";
  EXPECT_FALSE(dark(kSize / 2 + 19, kSize / 2));
  EXPECT_TRUE(dark(kSize / 2 - 19, kSize / 2));
  EXPECT_TRUE(dark(kSize / 2, kSize / 2));
  // The model's own matrix is the identity with -10 at element 14; the diagonal elements 0, 5, 10
  // and 15 are those divisible by 5.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(own[i], i == 14 ? -10.0f : (i % 5 == 0 ? 1.0f : 0.0f)) << i;
  render(&world);
  EXPECT_FLOAT_EQ(own[12], 0) << "and again after a second render";
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");

  // Every wrong number is reported and changes nothing.
  zn_3d_node_get_reference_matrix(&world, node, 2, m);
  zn_3d_node_set_reference_matrix(&world, 4, 0, m);
  EXPECT_EQ(zn_3d_node_add_reference_matrix(&world, 3, 0), -1);
  EXPECT_EQ(zn_3d_object_get_reference_matrix_pointer(&model, 1), nullptr);
  const std::string errors = folder.read("error.txt").value_or("");
  for (const char* text : {"zn_3d_node_get_reference_matrix: node matrix num out of range 2",
                           "zn_3d_node_set_reference_matrix: node number out of range 4",
                           "zn_3d_node_add_reference_matrix: node number out of range",
                           "reference_matrix_num>=0 && reference_matrix_num<object->num_references"})
    EXPECT_NE(errors.find(text), std::string::npos) << text;
  // Override 0 still has the x of -3 given to it above, so the refused calls wrote nothing into
  // it.
  zn_3d_node_get_reference_matrix(&world, node, 0, m);
  EXPECT_FLOAT_EQ(m[12], -3);
  zn_3d_world_deinit(&world);
}

// One node with one light, and the range allowed for red at the square's middle. The lit range is
// wide because the exact dimming by distance is not what is tested.
struct LightCase {
  const char* what;
  uint32_t node_flags;
  float light_radius;
  int red_min, red_max;
};

// Shading is worked out at the corners, 3.46 from the light, where the slant gives 2 / 3.46 =
// 0.577. Undimmed, that is 147 of 255, so the middle, which is blended from the corners, stays
// well below full red.
TEST_F(Zo2DrawGl, LitNodesAreShadedByTheLightsNearThemAndUnlitOnesShowTheirColour) {
  Zo2Writer w;
  Zo2FaceGroupSpec face;
  face.num_vertices = 6;
  face.vertices = w.vertices(square(2));
  face.normals = w.vertices(std::vector<Vec3>(6, {0, 0, 1}));
  Zo2MaterialSpec material;
  material.green = material.blue = 0;
  w.materials = {material};
  Zo2MaterialGroupSpec group;
  group.properties = 1;
  group.material = 1;
  group.faces = {face};
  w.reference(w.object("s", {group}), w.translation(0, 0, -5), "r");
  load(w);
  // A white light 2 in front of the square's middle, lighting its corners (where the colour is worked
  // out) at a slant and dimmed by the distance; black ambient.
  const LightCase cases[] = {
      {"lit, light in reach", ZN_3D_NODE_LIT, 100, 60, 230},
      {"lit, light out of reach", ZN_3D_NODE_LIT, 2, 0, 0},
      {"not lit", 0, 100, 255, 255},
  };
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZN_3D_WORLD world;
    world_with_node(&world, c.node_flags);
    ZN_3D_LIGHT light{};
    light.flags = 2;  // diffuse
    light.position[2] = -3;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 1;
    light.intensity = 1;
    light.radius = c.light_radius;
    zn_3d_light_add(&world, &light);
    render(&world);
    const int red = at(kSize / 2, kSize / 2)[0];
    EXPECT_GE(red, c.red_min);
    EXPECT_LE(red, c.red_max);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "unlit references keep lighting on, under a white ambient";
    // The 3 merely separates the two radii used here, 100 and 2. Light 1 should be on only for a
    // lit node with the light in reach.
    EXPECT_EQ(glIsEnabled(GL_LIGHT1), c.node_flags != 0 && c.light_radius > 3);
    // Keeps this case's light from reaching into the next one, which expects GL_LIGHT1 to be off.
    zn_3d_light_deactivate_all(&world);
    zn_3d_world_deinit(&world);
  }
  float ambient[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // Holds because the unlit case runs last and leaves the white ambient behind. Black is put back
  // below, since the ambient is GL state that the fixture does not reset.
  EXPECT_EQ(ambient[0], 1.0f);
  zn_3d_light_set_ambient(0, 0, 0);
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");
}

// One setting of the maps and the colour expected in each quarter of the square. The base texture
// is red in its left half and green in its right half.
struct TexturePassCase {
  const char* what;
  float u_max;
  const char* reference;
  uint8_t properties;        // the material's: bit 7 uses its texture matrix
  float matrix[6];           // the base texture matrix
  float detail_amount;       // a green detail texture
  float second_amount;       // a blue second map
  std::vector<uint8_t> quarter[4];
};

TEST_F(Zo2DrawGl, TexturePassesBlendTheirMapsThroughTheirMatricesAndClampWhenAsked) {
  png_write_halves("halves.png", 16, 16, {255, 0, 0}, {0, 255, 0});
  png_write_solid("detail.png", 4, 4, {0, 255, 0});
  png_write_solid("second.png", 4, 4, {0, 0, 255});
  const std::vector<uint8_t> R = {255, 0, 0}, G = {0, 255, 0}, Y = {127, 127, 0}, M = {127, 0, 127}, B = {0, 0, 255};
  // The matrix holds two scale and shear pairs and then the shift. In the second row u becomes
  // 0.5u + 0.5, so 0..1 turns into 0.5..1 and only the green half is seen. A map with amount 0.5
  // gives half its colour and half of what is below: red under blue is {127, 0, 127}.
  const TexturePassCase cases[] = {
      {"plain", 1, "r", 0, {1, 0, 0, 1, 0, 0}, 0, 0, {R, R, G, G}},
      {"half the texture, shifted right", 1, "r", 0x80, {0.5f, 0, 0, 1, 0.5f, 0}, 0, 0, {G, G, G, G}},
      {"matrix without its bit", 1, "r", 0, {0.5f, 0, 0, 1, 0.5f, 0}, 0, 0, {R, R, G, G}},
      {"repeated twice", 2, "r", 0, {1, 0, 0, 1, 0, 0}, 0, 0, {R, G, R, G}},
      {"half a detail", 1, "r", 0, {1, 0, 0, 1, 0, 0}, 0.5f, 0, {Y, Y, G, G}},
      {"half a second map", 1, "r", 0, {1, 0, 0, 1, 0, 0}, 0, 0.5f, {M, M, {0, 127, 127}, {0, 127, 127}}},
      {"a full second map", 1, "r", 0, {1, 0, 0, 1, 0, 0}, 0, 1, {B, B, B, B}},
  };
  for (const TexturePassCase& c : cases) {
    SCOPED_TRACE(c.what);
    Zo2Writer w;
    add_textured_square(w, c.reference, "halves.tga", c.u_max);
    if (c.detail_amount > 0) w.materials[0].maps[2] = {c.detail_amount, "detail.tga"};
    gen_zo2_free(&model);
    load(w);
    GEN_ZO2_MATERIAL m;
    // Material 1 is model.materials[0]. The test changes a copy, and nothing reaches the model
    // until zn_3d_object_set_material stores it.
    zn_3d_object_get_material(&model, 1, &m);
    m.properties = c.properties;
    std::memcpy(m.texture_matrix, c.matrix, sizeof m.texture_matrix);
    GEN_TEX_NUMBER second = -1;
    if (c.second_amount > 0) {
      // The model releases it with its material.
      second = gen_tex_load("second", "second.png", nullptr);
      m.second_texture = second;
      m.second_amount = c.second_amount;
      const float identity[6] = {1, 0, 0, 1, 0, 0};
      std::memcpy(m.second_texture_matrix, identity, sizeof identity);
    }
    zn_3d_object_set_material(&model, 1, &m);
    draw(2);  // outside the opaque pass: nothing is queued
    for (int q = 0; q < 4; ++q) {
      const std::vector<uint8_t> p = at(kQuarter[q], kSize / 2);
      // The tolerance covers rounding in the blend, where half of 255 may come out as 127 or 128.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.quarter[q][k], 3) << "quarter " << q << " channel " << k;
    }
    GLint depth = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "every texture matrix pushed was popped";
    glDisable(GL_TEXTURE_2D);
  }
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");
}

TEST_F(Zo2DrawGl, ClampedReferencesStopTheirTextureAtItsEdge) {
  png_write_halves("halves.png", 16, 16, {255, 0, 0}, {0, 255, 0});
  for (const char* name : {"r", "r CLAMP"}) {
    SCOPED_TRACE(name);
    Zo2Writer w;
    add_textured_square(w, name, "halves.tga", 2);
    gen_zo2_free(&model);
    load(w);
    draw(2);
    // The word CLAMP in the reference's name is what asks for clamping; the files and materials of
    // the two cases are the same.
    const bool clamped = std::string(name).find("CLAMP") != std::string::npos;
    // The third quarter lies at u 1 to 1.5: the texture again when repeated, its edge when clamped.
    EXPECT_EQ(at(kQuarter[2], kSize / 2)[0] > 200, !clamped);
    // The last quarter is u 1.5 to 2. Repeating gives the green half and clamping the green edge,
    // so red is low in both cases.
    EXPECT_LT(at(kQuarter[3], kSize / 2)[0], 30);
    GLint wrap = 0;
    // Reads the texture that is still bound after the draw, so it has to come before anything
    // binds another one.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, clamped ? GL_CLAMP : GL_REPEAT);
    glDisable(GL_TEXTURE_2D);
  }
}

TEST_F(Zo2DrawGl, QueuedGroupsAreDrawnByTextureNumberNotByReferenceOrder) {
  // Material 1 (red) loads its texture first and so has the lower number; the first reference uses
  // material 2 (green). Both cover the same place; the one drawn last shows.
  png_write_solid("red.png", 4, 4, {255, 0, 0});
  png_write_solid("green.png", 4, 4, {0, 255, 0});
  Zo2Writer w;
  add_textured_square(w, "first", "red.tga");
  add_textured_square(w, "second", "green.tga");
  // Only the objects change places, not the materials, so the first reference now shows green
  // while red keeps the lower texture number. Without the swap both orders would be the same and
  // the test could not tell them apart.
  std::swap(w.references[0].object, w.references[1].object);
  load(w);
  ASSERT_LT(model.materials[0].texture, model.materials[1].texture);
  draw(0);
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 0, 0})) << "drawn at once, in reference order";
  gen_zo2_properties_set(&model, GEN_ZO2_DRAWN_BY_NODE);
  draw(0);
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{0, 255, 0})) << "queued: the red list goes first";
  int32_t lists = 0;
  const GEN_MGR2_DRAW_LIST* heads = gen_mgr2_draw_lists(&lists);
  ASSERT_GT(lists, model.materials[1].texture);
  // A first of -1 means an empty list. The heads are still filled after the draw, so the lists can
  // be inspected here.
  EXPECT_NE(heads[model.materials[0].texture].first, -1);
  EXPECT_NE(heads[model.materials[1].texture].first, -1);
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");
}

TEST_F(Zo2DrawGl, AFullDrawListQueueDrawsTheNextGroupAtOnceUnderItsPassMask) {
  Zo2Writer w;
  add_square(w, "a", "plain", 0, 0, -10, 1, {255, 0, 0, 255});
  load(w);
  GEN_ZO2_MATERIAL_GROUP* group = &model.internal_references[0].material_groups[0];
  GEN_ZO2_MATERIAL* material = &model.materials[0];
  // Has no face groups, so it takes up a place in the queue without drawing anything.
  GEN_ZO2_MATERIAL_GROUP empty{};
  gen_mgr2_reset_draw_lists();
  for (int32_t i = 0; i < GEN_MGR2_MAX_GROUPS; ++i) gen_mgr2_add_to_draw_list(0, &empty, material, 1, 0, 0, 0);
  int32_t count = 0;
  gen_mgr2_draw_groups(&count);
  ASSERT_EQ(count, GEN_MGR2_MAX_GROUPS);
  // A group that finds the queue full is drawn inside gen_mgr2_add_to_draw_list, which needs the
  // current model to find the vertices.
  gen_mgr2_current_model = &model;
  // The square's vertices lie at z = 0, nearer than the near plane, so the test moves the view
  // back itself for the groups that are drawn at once.
  glTranslatef(0, 0, -10);
  struct Case {
    uint8_t property;
    bool drawn;  // the base pass belongs to mask 15; mask 2 is the reflection alone, which this material lacks
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(int(c.property));
    glClear(GL_COLOR_BUFFER_BIT);
    gen_mgr2_add_to_draw_list(3, group, material, 1, 0, 0, c.property);
    EXPECT_EQ(!dark(kSize / 2, kSize / 2), c.drawn) << "drawn before any list is";
    if (c.drawn) {
      EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 0, 0}));
    }
    gen_mgr2_draw_groups(&count);
    EXPECT_EQ(count, GEN_MGR2_MAX_GROUPS) << "nothing more is queued and no link wraps";
  }
  int32_t lists = 0;
  const GEN_MGR2_DRAW_LIST* heads = gen_mgr2_draw_lists(&lists);
  ASSERT_GT(lists, 3);
  EXPECT_EQ(heads[3].first, -1);
  // The lists still refer to the local empty group and to the model's material, so they are
  // emptied before either goes away.
  gen_mgr2_reset_draw_lists();
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");
}

TEST_F(Zo2DrawGl, CollisionMapDrawsEachNodesBoxAsWhiteLines) {
  Zo2Writer w;
  w.triangles("tri", "ref", {{-2, -1, 0}, {2, -1, 0}, {-2, 1, 0}});
  load(w);
  GEN_COLL_MAP map{};
  gen_zo2_coll_map_create(&model, &map, 50, 20);
  ASSERT_EQ(map.inited, 1);
  ASSERT_EQ(map.num_nodes, 1);
  // Eight pixels a unit, the box's corners on pixel centres: x -2..2 is columns 16..48, y 1..-1 rows 24..40.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The shift of 1/16 is half a pixel at 8 pixels a unit: x = -2 falls at (-2 + 4 + 1/16) x 8 =
  // 16.5, the centre of column 16. Without it the lines would run along pixel borders and rounding
  // would choose the column.
  glOrtho(-4 - 1 / 16.0, 4 - 1 / 16.0, -4 + 1 / 16.0, 4 + 1 / 16.0, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Red, texturing and blending are set on purpose, so the white lines and the two checks below
  // show that the drawing sets its own state.
  glColor3f(1, 0, 0);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glClear(GL_COLOR_BUFFER_BIT);
  gen_zo2_coll_map_draw(&model, &map);
  const std::vector<uint8_t> white = {255, 255, 255};
  // The middles of the left, right, top and bottom edges. The right and top edges belong to the
  // box alone, as the triangle has no corner at (2, 1).
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{16, 32}, {48, 32}, {32, 24}, {32, 40}})
    EXPECT_EQ(at(x, y), white) << x << "," << y;
  EXPECT_TRUE(dark(32, 32)) << "only the outline";
  EXPECT_TRUE(dark(12, 32));
  EXPECT_TRUE(dark(32, 44));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(folder.read("error.txt").has_value()) << folder.read("error.txt").value_or("");
  gen_zo2_coll_map_free(&map);
  gen_zo2_coll_map_draw(&model, &map);
  EXPECT_NE(folder.read("error.txt").value_or("").find("assert failed (coll_map->inited)"), std::string::npos);
}

// Drawing without a current model, and references whose matrix number lies past the table, are
// reported and draw nothing, leaving the matrix stack as it was.
TEST_F(Zo2DrawGl, DrawingRefusalsAreReportedAndDrawNothing) {
  Zo2Writer w;
  add_square(w, "a", "plain", 0, 0, -10, 1, {255, 0, 0, 255});
  load(w);
  GEN_ZO2_MATERIAL_GROUP* group = &model.internal_references[0].material_groups[0];
  GEN_ZO2_MATERIAL* material = &model.materials[0];
  // Kept so that each case can put the real matrix number back; the cases after it and the final
  // draw use the same reference.
  const uint16_t matrix = model.references[0].matrix;
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string text;
  };
  const Case cases[] = {
      {"face group with no current model",
       [&] {
         gen_mgr2_current_model = nullptr;
         glTranslatef(0, 0, -10);
         gen_mgr2_draw_face_group(&group->face_groups[0], group);
         glLoadIdentity();
       },
       "gen_mgr2_draw_face_group: you have to set gen_mgr2_current_model"},
      {"cull of a reference past the matrices",
       [&] {
         model.references[0].matrix = 99;
         // True means culled: a reference whose matrix cannot be looked up counts as not visible.
         EXPECT_TRUE(gen_zo2_cull_reference(&model, 0));
         model.references[0].matrix = matrix;
       },
       "assert failed (matrix_index>=0 && matrix_index<model->num_reference_matrices)"},
      {"queued group of a reference past the matrices",
       [&] {
         gen_mgr2_reset_draw_lists();
         // Stays set for the next case, which relies on it; the first case has left it null.
         gen_mgr2_current_model = &model;
         gen_mgr2_add_to_draw_list(0, group, material, 1, 0, 0, 0);
         model.references[0].matrix = 99;
         gen_mgr2_draw_single_list(0);
         model.references[0].matrix = matrix;
       },
       "assert failed (matrix_index>=0 && matrix_index<gen_mgr2_current_model->num_reference_matrices)"},
      {"queued group of a reference the model lacks",
       [&] {
         gen_mgr2_reset_draw_lists();
         // The fifth argument is the reference number. The model has a single reference, so 40 is
         // past its end.
         gen_mgr2_add_to_draw_list(0, group, material, 1, 40, 0, 0);
         gen_mgr2_draw_single_list(0);
       },
       "assert failed (matrix_index>=0 && matrix_index<gen_mgr2_current_model->num_reference_matrices)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClear(GL_COLOR_BUFFER_BIT);
    // The log only grows, and the last two cases expect the same text. Looking just at what was
    // added since this point keeps one from passing on the other's message.
    const size_t before = folder.read("error.txt").value_or("").size();
    c.call();
    const std::string raised = folder.read("error.txt").value_or("").substr(before);
    EXPECT_NE(raised.find(c.text), std::string::npos) << raised;
    EXPECT_TRUE(dark(kSize / 2, kSize / 2));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A refusal that comes after a push still has to pop, or the depth would be 2 here.
    EXPECT_EQ(depth, 1);
  }
  gen_mgr2_reset_draw_lists();
  // The same queued group under its own matrix is drawn: the refusals above were the matrix's alone.
  gen_mgr2_add_to_draw_list(0, group, material, 1, 0, 0, 0);
  gen_mgr2_draw_single_list(0);
  EXPECT_EQ(at(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 0, 0}));
  gen_mgr2_reset_draw_lists();
}

// The offset from the point is distance x (-cos ax sin ay, sin ax, cos ax cos ay), in degrees. For
// 30, 90 and 10 that is (-8.66, 5, 0), so the point (1, 2, 3) gives (-7.66, 7, 3). At ax = 90 the
// camera is straight above and ay no longer matters. Needs no GL context, so it runs without a
// display too.
TEST(CameraOrbit, PlacesTheCameraAtTheDistanceAlongItsOwnAngles) {
  struct Case {
    float ax, ay, distance;
    Vec3 expected;
  };
  const float s = 8.660254f;  // 10 cos 30
  const Case cases[] = {
      {0, 0, 10, {1, 2, 13}},
      {30, 90, 10, {1 - s, 7, 3}},
      {-30, 180, 10, {1, -3, 3 - s}},
      {90, 45, 4, {1, 6, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ax << ", " << c.ay);
    ZN_3D_CAMERA camera;
    zn_3d_camera_init(&camera);
    camera.angle[0] = c.ax;
    camera.angle[1] = c.ay;
    const float point[3] = {1, 2, 3};
    EXPECT_EQ(zn_3d_camera_orbit_point(&camera, point, c.distance), &camera);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(camera.position[k], c.expected[k], 2e-3f) << k;
    EXPECT_EQ(camera.angle[0], c.ax) << "the angles stay";
  }
}

}  // namespace
