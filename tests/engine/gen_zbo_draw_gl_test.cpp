// ZBO drawing under Xvfb: vertex colours, node culling, skinning between frames, references and the
// vertex pick, read back from the frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bit_fixture.h"
#include "engine_gl.h"
#include "gen_cull.h"
#include "gen_mem.h"
#include "gen_tex.h"
#include "gen_zbo.h"
#include "gen_zbo_rvertex.h"
#include "zbo_fixture.h"

namespace {

using Rgb = std::vector<uint8_t>;
const Rgb kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kBlue = {0, 0, 255};
// Pixel expectations follow from this size: NDC x falls at (x + 1) * 32 and y, counted from the
// top, at (1 - y) * 32, so x = 0.5 is the edge between columns 47 and 48. Changing it invalidates
// the coordinates passed to at().
constexpr int kSize = 64;

// One leaf over one static triangle with a colour per vertex.
ZboWriter coloured(const std::vector<std::array<float, 3>>& points, std::array<float, 3> colour,
                   std::array<float, 3> box_min = {-1, -1, -1}, std::array<float, 3> box_max = {1, 1, 1}) {
  ZboWriter w = zbo_fixture_d();
  // The box is given apart from the points, so that a test can put it out of view while the
  // triangle itself still covers the frame; only the box then decides about culling.
  w.frames[0].nodes[0].min = box_min;
  w.frames[0].nodes[0].max = box_max;
  ZboMaterialGroupSpec& g = w.frames[0].space_groups[0].groups[0];
  // With this value a vertex is six floats, position then colour. The vertices are a flat float
  // list, so the fixture's own ones have to go before vertices of this layout are added.
  g.properties = 4;
  g.vertices.clear();
  for (const auto& p : points) g.vertices.insert(g.vertices.end(), {p[0], p[1], p[2], colour[0], colour[1], colour[2]});
  return w;
}

// Larger than the view on purpose: the long side runs along x + y = 2 and touches the square from
// -1 to 1 only at its corner (1, 1), so under identity matrices every pixel a test reads lies
// inside the triangle.
const std::vector<std::array<float, 3>> kCover = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};

// The library and the GL context live for the whole suite (the engine's logs are made with the
// context); each test sees only the reports it raised.
class Rig {
 public:
  std::string history() const { return since(folder->read("history.txt").value_or(""), history_start); }
  std::string errors() const { return since(folder->read("error.txt").value_or(""), error_start); }
  // Counts the heading that each report carries, so one report of several lines still counts once.
  // The search goes on one character past the last hit.
  int error_count() const {
    const std::string text = errors();
    int count = 0;
    for (size_t at = text.find("* * * E R R O R"); at != std::string::npos; at = text.find("* * * E R R O R", at + 1))
      ++count;
    return count;
  }
  // Has to run before the calls under test: it notes the present lengths of both logs, and the
  // readers above return only what was appended later. A log that does not exist yet counts as
  // length 0.
  void start() {
    history_start = folder->read("history.txt").value_or("").size();
    error_start = folder->read("error.txt").value_or("").size();
  }
  // The comparison keeps substr from throwing when the log is shorter than the noted start;
  // nothing new gives an empty string.
  static std::string since(const std::string& text, size_t start) { return start < text.size() ? text.substr(start) : ""; }
  // Owned by the test suite, not by a Rig: it is set before the first Rig is made and outlives all
  // of them, while the two offsets belong to one test.
  static TempFolder* folder;
  size_t history_start = 0, error_start = 0;
};
TempFolder* Rig::folder = nullptr;

class ZboGl : public ::testing::Test {
 protected:
  // The folder comes first because the library and the logs live in it. A failed open is only
  // remembered here; SetUp turns it into a skip for each test.
  static void SetUpTestSuite() {
    Rig::folder = new TempFolder;
    library = new IoLibrary(0);
    ready = EngineGl::open(kSize, kSize);
  }
  // Takes things down in the reverse order of their making, so the folder is still there while the
  // context and the library close.
  static void TearDownTestSuite() {
    EngineGl::close();
    delete library;
    delete Rig::folder;
  }
  void SetUp() override {
    // The skip returns before the rig and the model table exist. TearDown still runs after a skip,
    // which is why it tests ready too and leaves out gen_zbo_deinit.
    if (!ready) GTEST_SKIP() << "no display";
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Both matrices are identity at this point, so the view is the cube from -1 to 1 on each axis.
    // The node boxes of the tests are chosen against that cube.
    gen_frustum_update();
    // With lighting, depth test and face culling off, a vertex colour reaches the frame unchanged,
    // whatever the winding or depth of its triangle, and can be compared exactly.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    rig = std::make_unique<Rig>();
    // Comes before gen_zbo_init, so reports raised while the model table is set up count for this
    // test.
    rig->start();
    gen_zbo_init();
  }
  void TearDown() override {
    if (!ready) return;
    gen_zbo_deinit();
    rig.reset();
  }
  // Writes the model to disk and loads it into a new slot, giving null when the slot is not in use
  // afterwards. The result points into gen_zbos; the first model loaded in a test has slot 0 and
  // the second slot 1, which the tests that index gen_zbos rely on.
  static GEN_ZBO_MODEL* load(const ZboWriter& w, const char* name) {
    w.write(name);
    const int32_t n = gen_zbo_create();
    gen_zbo_load(&gen_zbos[n], name);
    return gen_zbos[n].in_use == 1 ? &gen_zbos[n] : nullptr;
  }
  static Rgb at(int x, int y) { return EngineGl::pixel(x, y); }
  static bool ready;
  static IoLibrary* library;
  std::unique_ptr<Rig> rig;
};
IoLibrary* ZboGl::library = nullptr;
bool ZboGl::ready = false;

TEST_F(ZboGl, VertexColoursAreDrawnAndNodesOutsideTheViewCulledWhileTheLogIsOn) {
  GEN_ZBO_MODEL* inside = load(coloured(kCover, {1, 0, 0}), "in.zbo");
  GEN_ZBO_MODEL* outside = load(coloured(kCover, {1, 0, 0}, {100, 100, 100}, {101, 101, 101}), "out.zbo");
  ASSERT_NE(inside, nullptr) << rig->errors();
  ASSERT_NE(outside, nullptr);
  outside = &gen_zbos[1];
  // The counter starts at 0 while culled nodes are logged and turns to -1 once the first drawing
  // has ended the logging, so -1 means "not counting" rather than an amount.
  EXPECT_EQ(gen_zbo_culled_node_count(), 0);
  gen_zbo_draw(outside, 0);
  EXPECT_EQ(at(32, 32), kBlack) << "the node's box lies outside the view";
  EXPECT_NE(rig->history().find("node 0 skiped... total 1\n"), std::string::npos);
  EXPECT_EQ(gen_zbo_culled_node_count(), -1) << "the log is off after the first drawing";
  gen_zbo_draw(outside, 0);
  EXPECT_EQ(rig->history().find("total 2"), std::string::npos);

  // The same triangle and the same box as before: only this flag changes, so the red pixel shows
  // that the box alone had kept it out.
  outside->properties |= GEN_ZBO_NO_NODE_CULLING;
  gen_zbo_draw(outside, 0);
  EXPECT_EQ(at(32, 32), kRed) << "without node culling the box does not matter";
  // The drawing before has painted the whole frame red, so without this clear the next check would
  // pass even if nothing were drawn.
  glClear(GL_COLOR_BUFFER_BIT);
  gen_zbo_draw(&gen_zbos[0], 0);
  EXPECT_EQ(at(5, 60), kRed);
  EXPECT_EQ(rig->error_count(), 0) << rig->errors();
}

TEST_F(ZboGl, TextureCoordinatesAreDrawnWithVNegated) {
  ZboWriter w = zbo_fixture_d();
  ZboMaterialGroupSpec& g = w.frames[0].space_groups[0].groups[0];
  g.properties = 3;  // normals and texture coordinates: 32-byte vertices
  g.vertices.clear();
  // Each vertex is position, normal (0, 0, 1), then u and v: (0, 0.5), (0.25, 0.625), (0.5, 0.75).
  // These are exact in binary, so the lists can be compared without a tolerance.
  for (int i = 0; i < 3; ++i) g.vertices.insert(g.vertices.end(), {0, 0, 0, 0, 0, 1, 0.25f * i, 0.5f + 0.125f * i});
  GEN_ZBO_MODEL* m = load(w, "uv.zbo");
  ASSERT_NE(m, nullptr);
  m->properties |= GEN_ZBO_NO_NODE_CULLING;
  gen_zbo_draw(m, 0);
  const GEN_ZBO_FACE_GROUP& f = m->frames[0].space_groups[0].material_groups[0].face_groups[0];
  ASSERT_NE(f.texcoord_list, nullptr);
  EXPECT_EQ(std::vector<float>(f.texcoord_list, f.texcoord_list + 6),
            (std::vector<float>{0, -0.5f, 0.25f, -0.625f, 0.5f, -0.75f}));
  EXPECT_EQ(f.normal_list[2], 1.0f);
}

// One bone over three frames moving it along x by 0, 10 and 20; one vertex at (1, 2, 3).
ZboWriter three_frames() {
  ZboWriter w = zbo_skinned({{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}, {0, 1, 2}, {0, 1, 2});
  w.properties = GEN_ZBO_NO_NODE_CULLING;
  w.skeleton.frames = 3;
  // One matrix per frame, as there is one bone. The time passed to the drawing counts in these
  // frames.
  w.skeleton.matrices = {zbo_identity_bone(), zbo_translation_bone(10, 0, 0), zbo_translation_bone(20, 0, 0)};
  return w;
}

TEST_F(ZboGl, SkinningBlendsTheFramesAroundTheTime) {
  GEN_ZBO_MODEL* m = load(three_frames(), "skin.zbo");
  ASSERT_NE(m, nullptr) << rig->errors();
  // x is where the first vertex should land: its own 1 plus the blended shift of the bone.
  struct Case {
    float time, x;
  };
  // 2.25 blends frames 2 and 0 by a quarter; 3.5 wraps to frame 0 and blends it with 1 by half.
  for (const Case c : {Case{0, 1}, Case{1, 11}, Case{2.25f, 16}, Case{3.5f, 6}, Case{0.75f, 8.5f}}) {
    gen_zbo_draw(m, c.time);
    EXPECT_FLOAT_EQ(m->skeletal->skinned_vertices[0], c.x) << c.time;
    EXPECT_FLOAT_EQ(m->skeletal->skinned_vertices[1], 2) << c.time;
    const GEN_ZBO_FACE_GROUP& f = m->frames[0].space_groups[0].material_groups[0].face_groups[0];
    EXPECT_FLOAT_EQ(f.vertex_list[0], c.x) << "positions are refilled at every drawing";
  }
  // The normals follow the first pose: the triangle faces along z.
  ASSERT_NE(m->skeletal->normals, nullptr);
  // Normals lie four floats apart, so z is at 4 * v + 2. The sign depends on the winding, hence
  // the absolute value.
  for (int v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(std::abs(m->skeletal->normals[4 * v + 2]), 1) << v;
  const GEN_ZBO_FACE_GROUP& f = m->frames[0].space_groups[0].material_groups[0].face_groups[0];
  EXPECT_EQ(f.texcoord_list[2], 1.0f);  // u of texture vertex 1
}

TEST_F(ZboGl, ReferenceIsDrawnUnderItsMatrixAndTheOuterModelStaysCurrent) {
  // Loaded before the model that refers to it, so it takes slot 0, the number expected in
  // outer->references below.
  load(coloured({{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0, 0.2f, 0}}, {1, 0, 0}), "b.zbo");
  ZboWriter a = three_frames();
  a.references = {"b.zbo"};
  ZboFrameReferenceSpec r;
  // Elements 12 and 13 are the x and y translation of a column-major OpenGL matrix. The small
  // triangle moves from around the origin to x and y between 0.3 and 0.7.
  r.matrix[12] = 0.5f;
  r.matrix[13] = 0.5f;
  a.frames[0].references = {r};
  GEN_ZBO_MODEL* outer = load(a, "a.zbo");
  ASSERT_NE(outer, nullptr) << rig->errors();
  EXPECT_EQ(outer->references[0], 0);
  // The outer model's own triangle has x from 1 and y from 2 upwards, outside the view, so a red
  // pixel can only come from the referenced model.
  glClear(GL_COLOR_BUFFER_BIT);
  gen_zbo_draw(outer, 0);
  // NDC (0.5, 0.45) is pixel (48, 17) from the top.
  EXPECT_EQ(at(48, 17), kRed);
  EXPECT_EQ(at(32, 40), kBlack);
  // Drawing the reference must not leave the inner model current; the vertex list checked next
  // would otherwise hold its -0.2 instead of the outer model's 1.
  EXPECT_EQ(gen_zbo_current_model(), outer);
  const GEN_ZBO_FACE_GROUP& f = outer->frames[0].space_groups[0].material_groups[0].face_groups[0];
  EXPECT_FLOAT_EQ(f.vertex_list[0], 1) << "the outer skinned lists come from its own skeleton";
  EXPECT_EQ(rig->error_count(), 0) << rig->errors();
}

TEST_F(ZboGl, TheModelDrawnLastIsCurrentAndTheBlockVertexFileFallsBackToIt) {
  GEN_ZBO_MODEL* a = load(zbo_skinned({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}}, {0, 1, 2, 3},
                                      {0, 1, 2, 1, 3, 2}),
                          "a.zbo");
  GEN_ZBO_MODEL* b = load(zbo_skinned({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}, {0, 1, 2}, {0, 1, 2}), "b.zbo");
  ASSERT_NE(a, nullptr) << rig->errors();
  ASSERT_NE(b, nullptr) << rig->errors();
  gen_zbo_draw(a, 0);
  EXPECT_EQ(gen_zbo_current_model(), a);
  gen_zbo_draw(b, 0);
  EXPECT_EQ(gen_zbo_current_model(), b);
  // Vertex 3 exists only in a: the file fits the model drawn last only if that model is a.
  FILE* f = std::fopen("blocked.bin", "wb");
  ASSERT_NE(f, nullptr);
  // The file is the magic word, a count of 1 and the single vertex number 2.
  const uint32_t words[3] = {GEN_ZBO_BLOCK_VERTEX_MAGIC, 1, 2};
  std::fwrite(words, 4, 3, f);
  std::fclose(f);
  gen_zbo_aux_block_vertex_load("blocked.bin");
  // The marks are asked for only after the load. Asking earlier would make b the model the
  // reduction works on, and the fallback to the model drawn last would not be exercised.
  ASSERT_NE(gen_zbo_rvertex_marks(b), nullptr);
  EXPECT_EQ(gen_zbo_rvertex_marks(b)[2] & GEN_ZBO_VERTEX_BLOCKED, GEN_ZBO_VERTEX_BLOCKED);
  EXPECT_EQ(rig->errors().find("damaged"), std::string::npos) << rig->errors();
  std::remove("blocked.bin");
}

TEST_F(ZboGl, FaceGroupsWithoutIndicesAreReportedOnceAndNeverDrawn) {
  // Allocated with the engine's allocator because gen_mgr_free_material_group at the end releases
  // it through the group. The pointer must not be used after that.
  auto* face = static_cast<GEN_ZBO_FACE_GROUP*>(GEN_MALLOC(sizeof(GEN_ZBO_FACE_GROUP), "test face group"));
  ASSERT_NE(face, nullptr);
  std::memset(face, 0, sizeof *face);
  face->num_indices = 3;
  face->display_list = -1;
  GEN_ZBO_MATERIAL_GROUP group{};
  group.num_face_groups = 1;
  group.face_groups = face;
  EXPECT_EQ(gen_mgr_index_size(face), 0);
  EXPECT_EQ(rig->error_count(), 1);
  EXPECT_NE(rig->errors().find("non index vertices not supported yet in zbo"), std::string::npos);
  glClear(GL_COLOR_BUFFER_BIT);
  // The size query has already raised one report. The first drawing adds three, one for each
  // index, and the second adds none, which makes four.
  gen_mgr_draw(face, &group, 3);
  gen_mgr_draw(face, &group, 3);
  EXPECT_EQ(rig->error_count(), 4) << "one report per index, at the first drawing only";
  EXPECT_NE(rig->errors().find("gen_mgr_draw: only indexed vertices supported"), std::string::npos);
  face->properties = GEN_ZBO_INDEXED;
  // Two bytes, the size of the uint16_t indices.
  EXPECT_EQ(gen_mgr_index_size(face), 2);
  gen_mgr_free_material_group(&group);
  EXPECT_EQ(group.face_groups, nullptr);
  // The cross of the selected vertex: three lines through the point, along the axes.
  glColor3f(1, 0, 0);
  gen_zbo_draw_cross(0.5f, 0.5f, 0);
  // x = 0.5 lies exactly on the edge between columns 47 and 48, and y = 0.5 between rows 15 and
  // 16, so rasterisation may choose either neighbour and both are accepted.
  EXPECT_TRUE(at(47, 2) == kRed || at(48, 2) == kRed) << "the vertical line through x = 0.5";
  EXPECT_TRUE(at(2, 15) == kRed || at(2, 16) == kRed) << "the horizontal line through y = 0.5";
  EXPECT_EQ(at(20, 40), kBlack);
  // The current colour is GL state that outlives the test, so it is set back to white for those
  // that follow.
  glColor3f(1, 1, 1);
}

TEST_F(ZboGl, PickFindsTheVertexNearestTheCentreAndSkipsRemovedOnes) {
  // In pixels from the centre, vertex 2 is at 0, vertex 1 at 0.64 and vertex 3 at 28.8. The pick
  // reaches 64 / 60, about 1.07 pixels, so only vertices 2 and 1 can ever be found.
  ZboWriter w = zbo_skinned({{0.5f, 0.5f, 0}, {0.02f, 0, 0}, {0, 0, 0}, {0.9f, 0, 0}}, {0, 1, 2, 3}, {0, 1, 2, 1, 3, 0});
  w.properties = GEN_ZBO_NO_NODE_CULLING;
  GEN_ZBO_MODEL* m = load(w, "pick.zbo");
  ASSERT_NE(m, nullptr) << rig->errors();
  // The pick needs the posed positions, so the model is drawn once before the first query.
  gen_zbo_draw(m, 0);
  EXPECT_EQ(gen_zbo_rvertex_reduce(m), 2);
  gen_zbo_aux_add_rvertex(m, 2, 1);
  ASSERT_EQ(gen_zbo_rvertex_applied_count(), 1);
  EXPECT_EQ(gen_zbo_rvertex_reduce(m), 1) << "a removed vertex is not picked";
  // Removes the second and last vertex within reach by merging it into the far vertex 3.
  gen_zbo_aux_add_rvertex(m, 1, 3);
  EXPECT_EQ(gen_zbo_rvertex_reduce(m), -1) << "nothing else lies within 1/60 of the width";

  // The selected vertex is marked by a blue cross through it.
  gen_zbo_rvertex_select(0);
  glClear(GL_COLOR_BUFFER_BIT);
  gen_zbo_draw(m, 0);
  EXPECT_TRUE(at(2, 15) == kBlue || at(2, 16) == kBlue) << "the line along x through y = 0.5";
  EXPECT_EQ(at(2, 40), kBlack);
  // Clears the selection again, so no cross is left for later drawings.
  gen_zbo_rvertex_select(-1);
}

TEST_F(ZboGl, SharedTexturesAreCountedPerMaterialAndReleasedWithTheModel) {
  TgaSpec spec;
  spec.width = spec.height = 2;
  // Two by two pixels of three bytes each.
  spec.data.assign(12, 200);
  const std::vector<uint8_t> tga = tga_file(spec);
  file_write("pic.tga", std::string(tga.begin(), tga.end()));
  // The pixels come from pic.tga, but the texture is registered under the name the materials will
  // ask for. No tex\wall.png exists on disk, so the models can only get it by finding the loaded
  // one.
  const GEN_TEX_NUMBER t = gen_tex_load("tex\\wall.png", "pic.tga", nullptr);
  ASSERT_GE(t, 0) << rig->errors();
  // Reads the count afresh at each call. The load above holds one use, each model adds one, and
  // the count must come back to 1 once both models are freed.
  auto uses = [t] {
    GEN_TEXTURE texture;
    gen_tex_get(t, &texture);
    return texture.use_count;
  };
  ZboWriter w = zbo_fixture_d();
  ZboMaterialSpec material;
  material.maps[0].name = "C:\\ART\\Wall.TGA";  // the folder of the model, lower case, png
  w.materials = {material};
  w.frames[0].space_groups[0].groups[0].material = 1;
  std::filesystem::create_directory("tex");
  w.write("tex/a.zbo");
  w.write("tex/b.zbo");
  GEN_ZBO_MODEL* a = load(w, "tex\\a.zbo");
  ASSERT_NE(a, nullptr) << rig->errors();
  EXPECT_EQ(a->materials[0].texture, t);
  EXPECT_EQ(uses(), 2);
  GEN_ZBO_MODEL* b = load(w, "tex\\b.zbo");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->materials[0].texture, t);
  EXPECT_EQ(uses(), 3);
  a->properties |= GEN_ZBO_NO_NODE_CULLING;
  gen_zbo_draw(a, 0);
  gen_zbo_free(a);
  EXPECT_EQ(uses(), 2) << "the other model still draws with it";
  gen_zbo_free(&gen_zbos[1]);
  EXPECT_EQ(uses(), 1);
  // Gives up the test's own use, the last one, after which the name can no longer be found.
  gen_tex_free(t);
  EXPECT_EQ(gen_tex_search("tex\\wall.png"), -1);
  EXPECT_EQ(rig->error_count(), 0) << rig->errors();

  // An opacity map without a texture is reported, and the map stands in for it.
  ZboWriter lone = zbo_fixture_d();
  ZboMaterialSpec opacity_only;
  opacity_only.maps[1].name = "mask.tga";
  lone.materials = {opacity_only};
  load(lone, "lone.zbo");
  EXPECT_NE(rig->errors().find("gen_zbo_load: there should be a diffuse map (texture) when there's an opacity map in "
                               "filename lone.zbo"),
            std::string::npos);
  EXPECT_NE(rig->errors().find("mask.png"), std::string::npos) << "the map itself was looked for";
}

// Two face groups of one skinned group: both see the refill request the group had when its drawing
// began, and the request flips once per drawing, not once per face group.
TEST_F(ZboGl, EveryFaceGroupSeesTheRefillRequestTheGroupHadAndItFlipsOncePerDrawing) {
  ZboWriter w = zbo_skinned({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}, {0, 1, 2}, {0, 1, 2});
  w.properties = GEN_ZBO_NO_NODE_CULLING;
  // Uses the same three texture vertices in reverse order, so its list must hold the reverse of
  // the first one's, and a list copied from the wrong face group would show.
  w.frames[0].space_groups[0].groups[0].faces.push_back(ZboFaceGroupSpec{8, {2, 1, 0}});
  GEN_ZBO_MODEL* m = load(w, "two.zbo");
  ASSERT_NE(m, nullptr) << rig->errors();
  GEN_ZBO_MATERIAL_GROUP& g = m->frames[0].space_groups[0].material_groups[0];
  ASSERT_EQ(g.num_face_groups, 2);
  // The list holds u and v in turn, so every second float is a u.
  auto u_of = [&](int face) {
    const GEN_ZBO_FACE_GROUP& f = g.face_groups[face];
    return std::vector<float>{f.texcoord_list[0], f.texcoord_list[2], f.texcoord_list[4]};
  };
  // Changes the source the lists are filled from. A refilled list shows the new base, one left
  // alone still shows the base of an earlier drawing.
  auto set_u = [&](float base) {
    for (int i = 0; i < 3; ++i) m->skeletal->texture_vertices[i].u = base + static_cast<float>(i);
  };
  struct Step {
    float base;           // u of texture vertex 0 before the drawing
    uint8_t bit_before;   // the group's refill bit as the drawing begins
    float seen;           // u of texture vertex 0 in the face groups' lists afterwards
  };
  // The first drawing fills both lists and asks for a refill; the second refills both and clears it;
  // the third refills neither.
  const Step steps[] = {{10, 0, 10}, {20, GEN_ZBO_REFILL_TEXTURE_COORDINATES, 20}, {30, 0, 20}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.base);
    set_u(step.base);
    EXPECT_EQ(g.properties & GEN_ZBO_REFILL_TEXTURE_COORDINATES, step.bit_before);
    gen_zbo_draw(m, 0);
    EXPECT_EQ(u_of(0), (std::vector<float>{step.seen, step.seen + 1, step.seen + 2}));
    EXPECT_EQ(u_of(1), (std::vector<float>{step.seen + 2, step.seen + 1, step.seen})) << "the second face group alike";
  }
  EXPECT_EQ(rig->error_count(), 0) << rig->errors();
}

}  // namespace
