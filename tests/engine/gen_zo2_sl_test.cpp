/*
 * Checks the lighting pass that replaces the texture coordinates and colours in a loaded model's
 * vertex data with values computed from positions, normals and each reference's matrix. A test
 * lays out the arrays with Zo2Writer, keeps their byte offsets, loads the model, runs the pass and
 * reads the results back at those offsets. The pass is entered through a one-node world, which
 * also needs its lights block marked as inited, or directly for a single model. Refusals are
 * tested by comparing the whole vertex block before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gen_ligh.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"
#include "gen_zo2_sl.h"
#include "model_fixture.h"

namespace {

constexpr Vec3 kCentre = {0.0f, -1272.7273f, -909.09094f};
const Vec3 kShift = {10, -20, 30};

// A quarter turn about z, (x, y, z) -> (-y, x, z), then kShift: the pass must place both the
// positions and the normals through the reference's matrix.
std::array<float, 16> placement() { return {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, kShift[0], kShift[1], kShift[2], 1}; }
// The inverse of the turn alone, used to store values that the matrix will bring back: a world
// normal (0, 1, 0) is stored as (1, 0, 0), and the turn makes it (0, 1, 0) again. Normals need
// nothing more, while positions must also have kShift taken off first.
Vec3 unturn(const Vec3& v) { return {v[1], -v[0], v[2]}; }

// Owns one loaded model for the length of a test. Declare it after the ModelRig, so that the model
// is freed while the engine is still up. A failed load shows as a null vertex_data, which the
// tests assert on before calling floats.
struct LoadedModel {
  explicit LoadedModel(const Zo2Writer& writer) {
    writer.write("m.zo2");
    gen_zo2_load(&model, "m.zo2");
  }
  ~LoadedModel() { gen_zo2_free(&model); }
  // The offset counts bytes, the count floats. Copying the bytes out lets the colour array be read
  // as floats although the writer filled it with integers.
  std::vector<float> floats(uint32_t offset, int count) const {
    std::vector<float> out(count);
    std::memcpy(out.data(), model.vertex_data + offset, sizeof(float) * count);
    return out;
  }
  GEN_ZO2_MODEL model{};
};

// A world whose node 0 holds the model, with or without its lights block.
struct OneNodeWorld {
  // The world points at the node stored beside it, so the struct has to stay where it was built.
  // The model is borrowed and remains the caller's to free.
  OneNodeWorld(GEN_ZO2_MODEL* model, bool lights) {
    node.model = model;
    world.nodes = &node;
    world.num_nodes = world.max_nodes = 1;
    world.lights.inited = lights ? 1 : 0;
  }
  ZN_3D_NODE node{};
  ZN_3D_WORLD world{};
};

// An expected result for one vertex, given by its distance vector D to the fixed point. The
// numbers follow 0.5 + D / 11000 for a coordinate (1100 gives 0.6) and 1 - (depth / 5500)^2 for
// the intensity (2750 gives 0.75), with 0 beyond 5500. The depth is the component along the
// normal's largest axis; the other two give s and t: x and z for y, z and y for x, x and y for z.
struct LitVertex {
  const char* what;
  Vec3 normal;  // in the world
  Vec3 to_centre;  // the fixed point minus the placed vertex
  float s, t, intensity;
};

// D = (1100, 2750, -2200) maps to 0.6, 0.75 and 0.3; depths 2750, 1100 and 2200 give 0.75, 0.96, 0.84.
const LitVertex kVertices[] = {
    {"y", {0, 1, 0}, {1100, 2750, -2200}, 0.6f, 0.3f, 0.75f},
    {"negative y", {0, -2, 0}, {1100, 2750, -2200}, 0.6f, 0.3f, 0.75f},
    {"x", {1, 0, 0}, {1100, 2750, -2200}, 0.3f, 0.75f, 0.96f},
    {"z", {0, 0, -1}, {1100, 2750, -2200}, 0.6f, 0.75f, 0.84f},
    {"x just over z", {0.5f, 0.1f, 0.4f}, {1100, 2750, -2200}, 0.3f, 0.75f, 0.96f},
    {"z just over x", {0.4f, 0.1f, -0.5f}, {1100, 2750, -2200}, 0.6f, 0.75f, 0.84f},
    {"tie y and x goes to y", {1, -1, 0}, {1100, 2750, -2200}, 0.6f, 0.3f, 0.75f},
    {"tie y and z goes to y", {0, 1, 1}, {1100, 2750, -2200}, 0.6f, 0.3f, 0.75f},
    {"tie x and z goes to x", {-1, 0.5f, 1}, {1100, 2750, -2200}, 0.3f, 0.75f, 0.96f},
    {"three-way tie goes to y", {1, 1, 1}, {1100, 2750, -2200}, 0.6f, 0.3f, 0.75f},
    {"beyond the reach is dark", {0, 1, 0}, {1100, -6000, -2200}, 0.6f, 0.3f, 0.0f},
    {"beyond the reach on x", {1, 0, 0}, {5600, 0, 0}, 0.5f, 0.5f, 0.0f},
};

TEST(StaticLighting, EachVertexTakesTheProjectionOfItsNormalsLargestAxis) {
  ModelRig rig;
  Zo2Writer w;
  std::vector<Vec3> positions, normals, blank;
  for (const LitVertex& v : kVertices) {
    Vec3 placed;
    // Works back from the wanted distance: the shift is taken off here because the matrix adds it
    // again. For the first row, x is 0 - 1100 - 10 = -1110, and the matrix's shift returns it to
    // -1100, which is 1100 from the centre.
    for (int k = 0; k < 3; ++k) placed[k] = kCentre[k] - v.to_centre[k] - kShift[k];
    positions.push_back(unturn(placed));
    normals.push_back(unturn(v.normal));
    blank.push_back({0, 0, 0});
  }
  Zo2FaceGroupSpec face;
  face.num_vertices = static_cast<uint16_t>(positions.size());
  face.vertices = w.vertices(positions);
  face.normals = w.vertices(normals);
  face.texture_coordinates = w.vertices(blank);
  face.colours = w.colours(std::vector<std::array<uint32_t, 4>>(positions.size(), {255, 128, 0, 255}));
  Zo2MaterialGroupSpec group;
  // The bits stand for normals (1), texture coordinates (2) and colours (4); this group has the
  // lot.
  group.properties = 7;
  group.faces = {face};
  w.reference(w.object("ground", {group}), w.matrix(placement()), "ground");
  LoadedModel m(w);
  ASSERT_NE(m.model.vertex_data, nullptr) << rig.errors();
  OneNodeWorld scene(&m.model, true);

  zn_3d_light_compute_spheres(&scene.world);

  EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  // The pass marks a face group it has lit with 128, and the refusal test relies on that bit
  // staying clear.
  EXPECT_EQ(m.model.internal_references[0].material_groups[0].face_groups[0].properties, 128);
  for (size_t i = 0; i < std::size(kVertices); ++i) {
    const LitVertex& v = kVertices[i];
    const std::vector<float> uv = m.floats(face.texture_coordinates + 16 * static_cast<uint32_t>(i), 2);
    // Each colour is four values of 4 bytes, so the integers written above and the floats the pass
    // leaves in their place share the same 16-byte step.
    const std::vector<float> rgba = m.floats(face.colours + 16 * static_cast<uint32_t>(i), 4);
    EXPECT_NEAR(uv[0], v.s, 1e-5) << v.what;
    EXPECT_NEAR(uv[1], v.t, 1e-5) << v.what;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgba[k], v.intensity, 1e-5) << v.what;
    EXPECT_EQ(rgba[3], 1.0f) << v.what;
  }
}

TEST(StaticLighting, EveryReferenceIsLitThroughItsOwnMatrix) {
  ModelRig rig;
  Zo2Writer w;
  Zo2FaceGroupSpec face;
  face.num_vertices = 3;
  face.vertices = w.vertices({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  face.normals = w.vertices({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
  face.texture_coordinates = w.vertices({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  face.colours = w.colours({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  Zo2MaterialGroupSpec group;
  // Normals and colours without the texture coordinate bit: the pass accepts this and still writes
  // coordinates at the given offset.
  group.properties = 5;
  group.faces = {face};
  const uint16_t object = w.object("post", {group});
  w.reference(object, w.translation(0, -1272.7273f, -909.09094f), "at the centre");
  // The results go into the vertex arrays, so the second object needs its own coordinates and
  // colours, or it would overwrite those of the first. Positions and normals are just read and can
  // be shared.
  Zo2FaceGroupSpec other = face;
  other.texture_coordinates = w.vertices({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  other.colours = w.colours({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  group.faces = {other};
  w.reference(w.object("post2", {group}), w.translation(-1100, -1272.7273f - 2750, -909.09094f), "aside");
  LoadedModel m(w);
  ASSERT_NE(m.model.vertex_data, nullptr) << rig.errors();

  gen_zo2_sl_process_model(&m.model);

  EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  // The vertex lies exactly on the fixed point, so D is zero and the results are exact: the middle
  // of the texture and full intensity. The second reference has D = (1100, 2750, 0), hence 0.6,
  // 0.5 and 0.75.
  EXPECT_EQ(m.floats(face.texture_coordinates, 2), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(m.floats(face.colours, 4), (std::vector<float>{1, 1, 1, 1}));
  const std::vector<float> uv = m.floats(other.texture_coordinates + 32, 2);
  EXPECT_NEAR(uv[0], 0.6f, 1e-5);
  EXPECT_NEAR(uv[1], 0.5f, 1e-5);
  EXPECT_NEAR(m.floats(other.colours + 32, 1)[0], 0.75f, 1e-5);
}

// A message and the settings that provoke it. Group properties 6 lack the normals bit and 3 the
// colours bit; face property 1 means a strip. In the last row both groups could be lit and the
// world itself is the reason to refuse.
struct Refusal {
  const char* message;
  uint8_t group_properties;
  uint8_t face_properties;
  bool lights;
};

const Refusal kRefusals[] = {
    {"gen_zo2_sl_process_internal_reference: requires normals", 6, 0, true},
    {"gen_zo2_sl_process_internal_reference: requires colour vertices", 3, 0, true},
    {"gen_zo2_sl_process_internal_reference: strips not supported yet. HINT: export the models without strips", 7,
     1, true},
    {"zn_3d_light_compute_spheres: lights system was not inited", 7, 0, false},
};

// The refused group follows one the pass could light: that one stays untouched as well.
TEST(StaticLighting, RefusedObjectsAreReportedAndLeftAsTheyWere) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.message);
    ModelRig rig;
    Zo2Writer w;
    std::vector<Zo2MaterialGroupSpec> groups;
    for (uint8_t properties : {uint8_t{7}, r.group_properties}) {
      Zo2FaceGroupSpec face;
      face.num_vertices = 3;
      // The first group gets plain triangles in each case. Testing the properties alone would not
      // do, because the strip row uses 7 for both groups; the empty list is what tells the first
      // from the second.
      face.properties = properties == 7 && groups.empty() ? 0 : r.face_properties;
      face.vertices = w.vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
      face.normals = w.vertices({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
      face.texture_coordinates = w.vertices({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
      face.colours = w.colours({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}});
      Zo2MaterialGroupSpec group;
      group.properties = properties;
      group.faces = {face};
      groups.push_back(group);
    }
    w.reference(w.object("thing", groups), w.identity_matrix(), "thing");
    LoadedModel m(w);
    ASSERT_NE(m.model.vertex_data, nullptr) << rig.errors();
    // The length is passed explicitly because the block contains zero bytes. Comparing the
    // complete block shows that the pass checks the later group before it writes to the earlier
    // one.
    const std::string before(reinterpret_cast<const char*>(m.model.vertex_data), m.model.header.data_block_size);
    OneNodeWorld scene(&m.model, r.lights);

    zn_3d_light_compute_spheres(&scene.world);

    EXPECT_TRUE(rig.reported(r.message)) << rig.errors();
    EXPECT_EQ(rig.error_count(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.model.vertex_data), m.model.header.data_block_size), before);
    for (int g = 0; g < 2; ++g)
      EXPECT_EQ(m.model.internal_references[0].material_groups[g].face_groups[0].properties & 0x80, 0);
  }
}

// Offsets the loader does not check for a group without texture coordinates must still fit.
TEST(StaticLighting, ArraysOutsideTheVertexDataAreRefused) {
  ModelRig rig;
  Zo2Writer w;
  Zo2FaceGroupSpec face;
  face.num_vertices = 3;
  face.vertices = w.vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  face.normals = w.vertices({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
  face.colours = w.colours({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}});
  // About a million bytes in, far past the few small arrays of this model. Properties 5 below
  // leave out the coordinate bit, so the loader accepts the offset, and the pass, which writes
  // there regardless of that bit, has to check the range itself.
  face.texture_coordinates = 1u << 20;
  Zo2MaterialGroupSpec group;
  group.properties = 5;
  group.faces = {face};
  w.reference(w.object("thing", {group}), w.identity_matrix(), "thing");
  LoadedModel m(w);
  ASSERT_NE(m.model.vertex_data, nullptr) << rig.errors();
  const std::string before(reinterpret_cast<const char*>(m.model.vertex_data), m.model.header.data_block_size);

  gen_zo2_sl_process_model(&m.model);

  EXPECT_TRUE(rig.reported("gen_zo2_sl_process_internal_reference: face group arrays outside the vertex data"))
      << rig.errors();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.model.vertex_data), m.model.header.data_block_size), before);
}

}  // namespace
