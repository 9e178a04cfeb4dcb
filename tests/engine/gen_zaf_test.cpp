/*
 * Builds small animation and model files in memory, loads them with the engine's own loaders and
 * compares the posed vertices, read by byte offset, with results worked out by hand. Skinning
 * takes two routes: gen_zo2_compute_skeletal poses a whole model from its skeletal records, while
 * a model marked GEN_ZO2_SKINNED needs that call first and then gen_mgr2_skin_face_group for a
 * face group, with gen_mgr2_current_model set. The remaining tests cover the choice of frames and
 * damaged input, which has to be reported without spoiling vertices or neighbouring data. A
 * ModelRig supplies the folder and the error log, so it has to exist before files are written or
 * loaded.
 */
#include "gen_zaf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gen_zo2.h"
#include "model_fixture.h"

namespace {

const std::array<float, 16> kIdentity = translation_matrix(0, 0, 0);

// A state's flags and time, with the two frames and the blend factor they must give. With flag 1
// the time counts frames from the start of the animation; with flag 0 it is a fraction of the
// animation's length.
struct FrameCase {
  uint32_t flags;
  float time;
  uint16_t file_frames;
  int32_t frame, next;
  float t;
};

// The animation is ten frames long, so a fractional 0.95 means 9.5 frames: frame 19, blended half
// way into the next. A time of -0.25 wraps to 0.75, which is 7.5 frames, hence frames 17 and 18
// with a factor of 0.5.
TEST(ZafFrames, TimeInFramesAndFractionalTimePickTheFramesAroundIt) {
  const FrameCase cases[] = {
      {1, 3.25f, 30, 13, 14, 0.25f},
      {1, 12.0f, 30, 12, 13, 0.0f},  // frame 22 wraps into 10 .. 19
      {1, 9.5f, 30, 19, 20, 0.5f},   // the last frame blends into the one after the animation
      {1, 9.5f, 20, 19, 10, 0.5f},   // unless it is the file's last frame
      {0, 0.5f, 30, 15, 16, 0.0f},
      {0, 0.95f, 30, 19, 10, 0.5f},  // fractional time blends back into the first frame
      {0, 2.25f, 30, 12, 13, 0.5f},  // only the fraction counts
      {0, -0.25f, 30, 17, 18, 0.5f}, // a negative time stays inside the animation
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " time " << c.time << " of " << c.file_frames);
    // Filled in by hand without matrices, since picking frames needs just the range and the frame
    // counts. The end frame is exclusive: 10 to 20 covers frames 10 to 19.
    GEN_ZAF_ANIMATION animation{};
    animation.start_frame = 10;
    animation.end_frame = 20;
    GEN_ZAF zaf{};
    zaf.num_animations = 1;
    zaf.num_frames = c.file_frames;
    zaf.animations = &animation;
    const ZN_3D_OBJECT_STATE state{c.flags, 0, c.time};
    int32_t frame = -1, next = -1;
    float t = -1;
    gen_zo2_skeletal_frames(&zaf, &state, &frame, &next, &t);
    EXPECT_EQ(frame, c.frame);
    EXPECT_EQ(next, c.next);
    // A tolerance is needed because values such as 0.95 have no exact float form, so the factor
    // comes out slightly off 0.5.
    EXPECT_NEAR(t, c.t, 1e-5);
  }
}

// Owns a loaded model and its animation for one test and frees both at the end. The constructor
// can only use EXPECT, because ASSERT returns from the function and gtest does not allow that in
// constructors; a failed load is therefore recorded and the test goes on.
struct Skinned {
  Skinned(const Zo2Writer& w, const std::string& zaf_file) {
    w.write("b.zo2");
    gen_zo2_load(&model, "b.zo2");
    EXPECT_EQ(model.in_use, 1);
    file_write("b.zaf", zaf_file);
    gen_zaf_load(&zaf, "b.zaf");
    EXPECT_EQ(zaf.in_use, 1);
  }
  ~Skinned() {
    // Freeing an animation that is not in use is itself reported as an error, so one that failed
    // to load is skipped.
    if (zaf.in_use) gen_zaf_free(&zaf);
    gen_zo2_free(&model);
  }
  // The offset is in bytes. Entries are 16 bytes apart, and this reads the first three floats of
  // one; pad reads the fourth.
  Vec3 at(uint32_t offset) const {
    Vec3 v;
    std::memcpy(v.data(), model.vertex_data + offset, sizeof(float) * 3);
    return v;
  }
  float pad(uint32_t offset) const {
    float f;
    std::memcpy(&f, model.vertex_data + offset + 12, 4);
    return f;
  }
  GEN_ZO2_MODEL model{};
  GEN_ZAF zaf{};
};

// One bone over two frames: at rest in frame 0, raised by 1 along y in frame 1. A fractional time
// of 0.25 is 0.5 frames and so lifts by 0.5; a time of 0.5 is exactly frame 1 and lifts by 1.
std::string lift_zaf() {
  return zaf_bytes({{"move", 0, 2}}, {{kIdentity}, {translation_matrix(0, 1, 0)}});
}

TEST(ZafSkinning, FixtureBFollowsTheInterpolatedBone) {
  ModelRig rig;
  Skinned s(zo2_fixture_b(), lift_zaf());
  EXPECT_EQ(rig.folder.read("b.zaf")->size(), 172u);
  const float marker = 7.0f;
  std::memcpy(s.model.vertex_data + 12, &marker, 4);  // the fourth float of an entry is not the skin's
  struct Step {
    float time;
    float lift;
  };
  // The step back to time 0 comes last on purpose: the vertices must return to their rest height,
  // which shows that a pose is computed from the skin records and does not build on the pose
  // before it.
  for (const Step& step : {Step{0.25f, 0.5f}, Step{0.5f, 1.0f}, Step{0.0f, 0.0f}}) {
    SCOPED_TRACE(step.time);
    ZN_3D_OBJECT_STATE state{0, 0, step.time};
    gen_zo2_compute_skeletal(&s.model, &state, &s.zaf);
    EXPECT_EQ(s.at(0), (Vec3{-1, step.lift, -1}));
    EXPECT_EQ(s.at(16), (Vec3{-1, step.lift, 2}));
    EXPECT_EQ(s.at(32), (Vec3{2, step.lift, -1}));
    // The normals begin at 48, after three positions of 16 bytes. A bone that only moves must
    // leave a direction as it is.
    EXPECT_EQ(s.at(48), (Vec3{0, 1, 0}));
    EXPECT_FLOAT_EQ(s.pad(0), 7.0f);
  }
  EXPECT_EQ(rig.error_count(), 0);
}

TEST(ZafSkinning, RecordsFanOutRotateInColumnOrderAndNormalise) {
  ModelRig rig;
  Zo2Writer w = zo2_fixture_b();
  // The fixture's own skin is dropped, so the two records added below are the whole skeletal
  // block.
  w.skeletal_data.clear();
  // One record for all three vertices (rotated a quarter turn about z), one with no bones.
  w.skeletal_data += skin_record(0, {0}, {{0, 48}, {16, 64}, {32, 80}}, {{{1, 0, 0, 1, 0, 3, 0, 0}}});
  // The first argument is where the record starts within the block, which is the size of the data
  // so far. This record reuses the third vertex and its normal, so the order of the records
  // decides the result.
  w.skeletal_data += skin_record(static_cast<uint32_t>(w.skeletal_data.size()), {}, {{32, 80}}, {});
  // Stored column by column: the first four floats say where x goes, here to y. Read by rows, the
  // same numbers would turn (1, 0, 0) into (0, -1, 0), and the checks below would fail.
  const std::array<float, 16> quarter = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Skinned s(w, zaf_bytes({{"turn", 0, 1}}, {{quarter}}));
  ZN_3D_OBJECT_STATE state{0, 0, 0};
  gen_zo2_compute_skeletal(&s.model, &state, &s.zaf);
  EXPECT_EQ(s.at(0), (Vec3{0, 1, 0}));
  EXPECT_EQ(s.at(16), (Vec3{0, 1, 0}));
  EXPECT_EQ(s.at(48), (Vec3{-1, 0, 0}));  // (0, 3, 0) turned and normalised
  EXPECT_EQ(s.at(32), (Vec3{0, 0, 0}));   // the bone-less record written last
  // With no bones the sum is zero, and a normal of length zero must stay zero instead of becoming
  // NaN through a division by its length.
  EXPECT_EQ(s.at(80), (Vec3{0, 0, 0}));
  EXPECT_EQ(rig.error_count(), 0);
}

TEST(ZafReader, MatricesExpandAndAnimationsAreFoundIgnoringCase) {
  ModelRig rig;
  file_write("w.zaf", zaf_bytes({{"idle", 0, 1}, {"walk", 1, 3}}, {{translation_matrix(1, 2, 3)}, {kIdentity}, {kIdentity}}));
  GEN_ZAF zaf{};
  EXPECT_EQ(gen_zaf_load(&zaf, "w.zaf"), 0);
  ASSERT_EQ(zaf.in_use, 1);
  EXPECT_EQ(zaf.num_frames, 3);
  const std::array<float, 16> expected = translation_matrix(1, 2, 3);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(zaf.matrices[0][k], expected[k]) << k;
  // The result is the animation's index in file order, so the second one gives 1; a name that is
  // not there gives -1.
  EXPECT_EQ(gen_zaf_find_animation(&zaf, "WALK"), 1);
  EXPECT_EQ(gen_zaf_find_animation(&zaf, "run"), -1);
  EXPECT_NE(rig.history().find("animation 1, name: walk , start frame 1 , end frame 3\n"), std::string::npos);
  EXPECT_NE(rig.history().find("FILE SIZE 288\n"), std::string::npos);
  gen_zaf_free(&zaf);
  EXPECT_EQ(zaf.in_use, 0);
  // Freed a second time on purpose: the first call cleared in_use, and the repeat must be
  // reported.
  gen_zaf_free(&zaf);
  EXPECT_TRUE(rig.reported("gen_zaf_free: zaf not in use or freed already"));
}

struct ZafDamage {
  const char* what;
  std::string bytes;
  const char* report;
};

// The undamaged file has two frames and one animation over 0 to 2, and each case breaks one thing
// in it. As the end is exclusive, 1 to 1 holds no frame and 0 to 3 asks for a third. The size must
// match exactly: four bytes too few and one too many are both refused.
TEST(ZafReader, DamagedFilesAreRefused) {
  const std::string good = zaf_bytes({{"a", 0, 2}}, {{kIdentity}, {kIdentity}});
  const ZafDamage cases[] = {
      {"version", zaf_bytes({{"a", 0, 2}}, {{kIdentity}, {kIdentity}}, 0x101), "wrong file version (0x101)"},
      {"empty range", zaf_bytes({{"a", 1, 1}}, {{kIdentity}, {kIdentity}}), "animation with a bad frame range"},
      {"range past the frames", zaf_bytes({{"a", 0, 3}}, {{kIdentity}, {kIdentity}}), "animation with a bad frame range"},
      {"short", good.substr(0, good.size() - 4), "blocks do not fill the file"},
      {"long", good + "x", "blocks do not fill the file"},
      {"header cut", good.substr(0, 5), "cant read the header"},
  };
  for (const ZafDamage& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, so a message from an earlier case cannot satisfy this one.
    ModelRig rig;
    file_write("d.zaf", c.bytes);
    GEN_ZAF zaf{};
    EXPECT_NE(gen_zaf_load(&zaf, "d.zaf"), 0);
    EXPECT_EQ(zaf.in_use, 0);
    EXPECT_EQ(zaf.matrices, nullptr);
    EXPECT_TRUE(rig.reported(c.report)) << rig.errors();
  }
}

TEST(ZafReader, NoRecordOrNoFileIsReportedAndNothingIsKept) {
  ModelRig rig;
  // A good file is there for the case without a record, so the null pointer is the only reason for
  // that load to fail.
  file_write("b.zaf", lift_zaf());
  GEN_ZAF zaf{};
  struct Case {
    GEN_ZAF* record;
    const char* file;
    std::string report;
  };
  const Case cases[] = {
      {nullptr, "b.zaf", "gen_zaf_load: not a valid pointer for loading -> b.zaf"},
      {&zaf, "gone.zaf", "gen_zaf_load: cant load file gone.zaf. HINT: make sure it actually exists in the directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The rig is shared by the cases, so only text added after this point counts.
    const size_t before = rig.errors().size();
    EXPECT_EQ(gen_zaf_load(c.record, c.file), -1);
    EXPECT_NE(rig.errors().substr(before).find(c.report), std::string::npos) << rig.errors();
    EXPECT_EQ(zaf.in_use, 0);
    EXPECT_EQ(zaf.matrices, nullptr);
  }
}

// An interleaved model is reported and skinned all the same; a skeletal block off its 16-byte grid
// is reported and leaves the vertices in their last pose.
TEST(ZafSkinning, InterleavedModelsAreReportedAndSkinnedAMisalignedBlockIsNot) {
  ModelRig rig;
  Skinned s(zo2_fixture_b(), lift_zaf());
  struct Case {
    const char* what;
    // Called with 1 to apply the damage and with -1 to take it back, so the next case and the
    // final free meet the model as it was loaded.
    void (*damage)(GEN_ZO2_MODEL*, int32_t sign);
    float time;
    float lift;
    const char* report;
  };
  // The order matters. The first case leaves the vertices lifted by 1, and the second expects that
  // same 1 although its time of 0.25 would give 0.5: the old height proves that nothing was
  // skinned.
  const Case cases[] = {
      {"interleaved",
       [](GEN_ZO2_MODEL* m, int32_t sign) {
         if (sign > 0)
           m->header.properties |= GEN_ZO2_INTERLEAVED;
         else
           m->header.properties &= ~GEN_ZO2_INTERLEAVED;
       },
       0.5f, 1.0f, "gen_zo2_compute_skeletal: interleaved vertices not supported yet"},
      {"misaligned", [](GEN_ZO2_MODEL* m, int32_t sign) { m->skeletal_data += 4 * sign; }, 0.25f, 1.0f,
       "skeletal data is not quadword aligned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = rig.errors().size();
    c.damage(&s.model, 1);
    ZN_3D_OBJECT_STATE state{0, 0, c.time};
    gen_zo2_compute_skeletal(&s.model, &state, &s.zaf);
    c.damage(&s.model, -1);
    EXPECT_NE(rig.errors().substr(before).find(c.report), std::string::npos) << rig.errors();
    EXPECT_EQ(s.at(0), (Vec3{-1, c.lift, -1}));
    EXPECT_EQ(s.at(32), (Vec3{2, c.lift, -1}));
  }
}

struct SkinDamage {
  const char* what;
  void (*damage)(Zo2Writer& w);
  int32_t animation;
  const char* report;
};

// The offset 88 starts inside the vertex data, but an entry there runs past the end. Bone 1 is the
// first one missing, as the animation has only bone 0. In the last two cases the reader compares
// where it would get to with where the block ends: the cut record needs 192 bytes of 176, and four
// stray bytes end at 196 where reading on would reach 200.
TEST(ZafSkinning, UnsoundSkinsAndAnimationsLeaveTheVerticesAsTheyWere) {
  const SkinDamage cases[] = {
      {"animation -1", [](Zo2Writer&) {}, -1, "gen_zo2_compute_skeletal: animation out of range -> -1"},
      {"animation past the count", [](Zo2Writer&) {}, 1, "gen_zo2_compute_skeletal: animation out of range -> 1"},
      {"offset past the vertex data",
       [](Zo2Writer& w) { w.skeletal_data = skin_record(0, {0}, {{88, 48}}, {{{0, 5, 0, 1, 0, 1, 0, 0}}}); }, 0,
       "writes outside the vertex data"},
      {"bone past the frame's matrices",
       [](Zo2Writer& w) { w.skeletal_data = skin_record(0, {1}, {{0, 48}}, {{{0, 5, 0, 1, 0, 1, 0, 0}}}); }, 0,
       "is not in the animation"},
      {"last record cut", [](Zo2Writer& w) { w.skeletal_data.resize(w.skeletal_data.size() - 16); }, 0,
       "gen_zo2_compute_skeletal: skeletal_data (192) > skeletal_final (176)"},
      {"trailing bytes", [](Zo2Writer& w) { w.skeletal_data += std::string(4, '\0'); }, 0,
       "gen_zo2_compute_skeletal: skeletal_data (200) > skeletal_final (196)"},
  };
  for (const SkinDamage& c : cases) {
    SCOPED_TRACE(c.what);
    ModelRig rig;
    Zo2Writer w = zo2_fixture_b();
    c.damage(w);
    Skinned s(w, lift_zaf());
    ZN_3D_OBJECT_STATE state{0, c.animation, 0.5f};
    gen_zo2_compute_skeletal(&s.model, &state, &s.zaf);
    // A time of 0.5 would have lifted the vertices by 1, so a y of 0 means they were not touched.
    EXPECT_EQ(s.at(0), (Vec3{-1, 0, -1}));
    EXPECT_EQ(s.at(32), (Vec3{2, 0, -1}));
    EXPECT_TRUE(rig.reported(c.report)) << rig.errors();
  }
}

TEST(ZafSkinning, NoSkinningPropertyKeepsTheLastPose) {
  ModelRig rig;
  Zo2Writer w = zo2_fixture_b();
  w.properties |= GEN_ZO2_NO_SKINNING;
  Skinned s(w, lift_zaf());
  ZN_3D_OBJECT_STATE state{0, 0, 0.5f};
  gen_zo2_compute_skeletal(&s.model, &state, &s.zaf);
  // This is the position stored in the file; skinning at this time would have raised y to 1.
  EXPECT_EQ(s.at(0), (Vec3{-1, 0, -1}));
}

// Face-group skinning. The face group holds two vertices: positions at 0, normals at 32, texture
// coordinates at 64, then a 16-byte guard that nothing may touch, then the skin stream at 112.
// Bone 0 moves along x from 1 to 5 over the two frames, bone 1 turns x into y; the state picks a
// quarter of the way, so bone 0 is a move by 2.
constexpr uint32_t kStreamAt = 112;
// Takes (x, y, z) to (-y, x, z).
const std::array<float, 16> kTurnZ = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Slot 0 names bone 1 (the turn), slot 1 bone 0 (the move).
SkinGroupSpec two_vertices() {
  SkinGroupSpec g;
  // The list is out of order on purpose, to tell slots from bone numbers. Taking slot 1 for bone 1
  // would turn the second vertex to (-4, 3, 5) instead of moving it to (5, 4, 5).
  g.bones = {1, 0};
  SkinBatchSpec batch;
  SkinVertexSpec v0;
  // Each weight holds a position already multiplied by its share, then the share itself, then the
  // normal. The share scales the bone's translation: 0.5 of a move by 2 adds 1.
  v0.weights = {{0, {0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0}}, {1, {0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0}}};
  v0.uv = {0.1f, 0.2f, 0.3f, 0.4f};
  SkinVertexSpec v1;
  // The normal has length 2, so the result shows whether it is normalised.
  v1.weights = {{1, {3, 4, 5, 1, 0, 0, 2, 0}}};
  v1.uv = {0.25f, 0.75f, 0, 0};
  batch.vertices = {v0, v1};
  g.batches = {batch};
  return g;
}

// Builds a model around a given skin stream, poses it and skins its face group; the tests then
// read the outputs from the model that is kept here.
class FaceSkin : public ::testing::Test {
 protected:
  // Bit 0 of group_properties asks for normals and bit 1 for texture coordinates. An skin_at other
  // than the default points the face group away from where the stream really lies.
  void skin(const std::string& stream, uint8_t group_properties = 3, uint32_t skin_at = kStreamAt) {
    Zo2Writer w;
    Zo2FaceGroupSpec face;
    face.num_vertices = 2;
    // The order of these calls fixes the offsets 0, 32 and 64. The nines are no expected result,
    // so an output that was not written can be recognised.
    face.vertices = w.vertices({{9, 9, 9}, {9, 9, 9}});
    face.normals = w.vertices({{9, 9, 9}, {9, 9, 9}});
    face.texture_coordinates = w.vertices({{9, 9, 9}, {9, 9, 9}});
    w.vertices({{7, 7, 7}});
    face.skin = skin_at;
    w.vertex_data += stream;
    Zo2MaterialGroupSpec group;
    group.properties = group_properties;
    group.faces = {face};
    w.reference(w.object("s", {group}), w.identity_matrix(), "r");
    w.properties = GEN_ZO2_SKINNED;
    // When skin runs again in a loop, the new model is loaded first and the old one is freed by
    // the assignment.
    model = std::make_unique<Skinned>(
        w, zaf_bytes({{"a", 0, 2}}, {{translation_matrix(1, 0, 0), kTurnZ}, {translation_matrix(5, 0, 0), kTurnZ}}));
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_EQ(model->model.in_use, 1) << rig.errors();
    ZN_3D_OBJECT_STATE state{1, 0, 0.25f};
    // Must come before the face group is skinned: that call receives neither the state nor the
    // animation, so the pose has to be set up here.
    gen_zo2_compute_skeletal(&model->model, &state, &model->zaf);
    gen_mgr2_current_model = &model->model;
    GEN_ZO2_MATERIAL_GROUP& g = model->model.internal_references[0].material_groups[0];
    gen_mgr2_skin_face_group(&g.face_groups[0], &g);
    // Cleared so that the global does not outlive the model it points to, and so that a later call
    // made without a model is noticed.
    gen_mgr2_current_model = nullptr;
  }
  // Reads all four floats, because face-group skinning writes the fourth one too.
  std::array<float, 4> entry(uint32_t offset) const {
    std::array<float, 4> v;
    std::memcpy(v.data(), model->model.vertex_data + offset, 16);
    return v;
  }
  void expect_guard() const {
    EXPECT_EQ(entry(96), (std::array<float, 4>{7, 7, 7, 0})) << "the guard after the outputs";
  }
  void TearDown() override { model.reset(); }
  ModelRig rig;
  std::unique_ptr<Skinned> model;
};

TEST_F(FaceSkin, VerticesFollowTheWeightedInterpolatedBonesInTheirSlots) {
  skin(skin_stream(kStreamAt, {two_vertices()}));
  EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  // Vertex 0: the turn takes (0.5, 0, 0) to (0, 0.5, 0); the move takes it to (0.5 + 2 x 0.5, 0, 0).
  EXPECT_EQ(entry(0), (std::array<float, 4>{1.5f, 0.5f, 0, 1}));
  EXPECT_EQ(entry(16), (std::array<float, 4>{5, 4, 5, 1}));
  const std::array<float, 4> n0 = entry(32);
  // The turned half (0, 0.5, 0) and the moved half (0.5, 0, 0) add up to (0.5, 0.5, 0), whose
  // length is 0.7071, so each part becomes 0.7071.
  EXPECT_FLOAT_EQ(n0[0], 0.70710677f);
  EXPECT_FLOAT_EQ(n0[1], 0.70710677f);
  EXPECT_EQ(n0[2], 0.0f);
  EXPECT_EQ(n0[3], 1.0f);
  EXPECT_EQ(entry(48), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(entry(64), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(entry(80), (std::array<float, 4>{0.25f, 0.75f, 0, 0}));
  expect_guard();
}

TEST_F(FaceSkin, OutputsTheMaterialGroupLacksAreLeftAlone) {
  // Two groups of one vertex each, so the outputs move on from one group to the next.
  SkinGroupSpec first = two_vertices(), second = two_vertices();
  first.batches[0].vertices.pop_back();
  // The first group keeps vertex 0 and the second keeps vertex 1, so the second group's result
  // must land at 16 and not overwrite the entry at 0.
  second.batches[0].vertices.erase(second.batches[0].vertices.begin());
  skin(skin_stream(kStreamAt, {first, second}), 0);
  EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  EXPECT_EQ(entry(0), (std::array<float, 4>{1.5f, 0.5f, 0, 1}));
  EXPECT_EQ(entry(16), (std::array<float, 4>{5, 4, 5, 1}));
  EXPECT_EQ(entry(32), (std::array<float, 4>{9, 9, 9, 0})) << "no normals without bit 0";
  EXPECT_EQ(entry(64), (std::array<float, 4>{9, 9, 9, 0})) << "no texture coordinates without bit 1";
}

// A change to the stream, the message it must raise and where the first vertex must land in spite
// of it.
struct SkinMessageCase {
  const char* message;
  void (*change)(SkinGroupSpec&);
  std::array<float, 4> first_position;
};

TEST_F(FaceSkin, EveryMessageOfTheStreamAndTheSkinningGoesOn) {
  // Most changes leave the first vertex's weights alone, so it still lands at (1.5, 0.5, 0). With
  // its weights cleared nothing is summed: the position is zero, but the fourth float is still set
  // to 1.
  const SkinMessageCase cases[] = {
      {"too many bones in a group 101",
       [](SkinGroupSpec& g) { g.bones.resize(101, 0); },
       {1.5f, 0.5f, 0, 1}},
      {"something wrong with num_quadwords",
       [](SkinGroupSpec& g) { g.batches[0].quadwords = 10001; },
       {1.5f, 0.5f, 0, 1}},
      {"dsjhruewiruo",
       [](SkinGroupSpec& g) { g.batches[0].vertices[0].weights.clear(); },
       {0, 0, 0, 1}},
      {"ssssssssssssssss",
       [](SkinGroupSpec& g) { g.batches[0].count = 3; },
       {1.5f, 0.5f, 0, 1}},
      {"skeletal_data!=skeletal_final",
       [](SkinGroupSpec& g) { g.batches[0].quadwords = 9; },  // ends inside the second vertex
       {1.5f, 0.5f, 0, 1}},
  };
  for (const SkinMessageCase& c : cases) {
    SCOPED_TRACE(c.message);
    SkinGroupSpec g = two_vertices();
    c.change(g);
    skin(skin_stream(kStreamAt, {g}));
    EXPECT_TRUE(rig.reported(c.message)) << rig.errors();
    EXPECT_EQ(entry(0), c.first_position);
    expect_guard();
  }
}

// A stream whose declared sizes or references do not match its contents, the offset given to the
// face group and the message expected.
struct LyingStreamCase {
  const char* what;
  std::string (*stream)();
  uint32_t skin_at;
  const char* message;
};

TEST_F(FaceSkin, StreamsThatLieAboutTheirSizesTouchNothingOutsideTheirBuffers) {
  const LyingStreamCase cases[] = {
      {"endless groups", [] { return skin_stream(kStreamAt, {two_vertices()}, 0xFFFFFFFF); }, kStreamAt,
       "the skin stream runs past the vertex data"},
      {"a bone list past the end",
       [] {
         SkinGroupSpec g = two_vertices();
         // The list itself keeps its two bones; only the declared count is changed.
         g.bone_count = 0x40000000;
         return skin_stream(kStreamAt, {g});
       },
       kStreamAt, "the skin stream runs past the vertex data"},
      {"endless batches",
       [] {
         SkinGroupSpec g = two_vertices();
         g.batch_count = 0xFFFFFFFF;
         return skin_stream(kStreamAt, {g});
       },
       kStreamAt, "the skin stream runs past the vertex data"},
      {"a weight count past the end",
       [] {
         SkinGroupSpec g = two_vertices();
         g.batches[0].vertices[1].weight_count = 0x7FFFFFFF;
         return skin_stream(kStreamAt, {g});
       },
       kStreamAt, "the skin stream runs past the vertex data"},
      {"more vertices than the face group",
       [] {
         SkinGroupSpec g = two_vertices();
         // A third vertex has no room: its texture coordinates would go to 64 + 2 x 16 = 96, which
         // is exactly the guard.
         g.batches[0].vertices.push_back(g.batches[0].vertices[0]);
         return skin_stream(kStreamAt, {g});
       },
       kStreamAt, "more skinned vertices than the face group holds"},
      {"a slot past the bone list",
       [] {
         SkinGroupSpec g = two_vertices();
         g.batches[0].vertices[1].weights[0].slot = 100;
         return skin_stream(kStreamAt, {g});
       },
       kStreamAt, "bone slot 100 of a group of 2 bones"},
      {"a bone the animation lacks",
       [] {
         SkinGroupSpec g = two_vertices();
         // Each frame has matrices for bones 0 and 1 only.
         g.bones[1] = 7;
         return skin_stream(kStreamAt, {g});
       },
       kStreamAt, "bone 7 is not in the animation"},
      {"a stream cut short",
       [] {
         const std::string whole = skin_stream(kStreamAt, {two_vertices()});
         return whole.substr(0, whole.size() - 20);
       },
       kStreamAt, "the skin stream runs past the vertex data"},
      {"a stream offset past the vertex data", [] { return std::string(); }, 0x7FFFFFF0,
       "the skin stream runs past the vertex data"},
  };
  for (const LyingStreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    skin(c.stream(), 3, c.skin_at);
    EXPECT_TRUE(rig.reported(c.message)) << rig.errors();
    // The outputs themselves may be partly written by the time the fault is found, so only the
    // guard is compared.
    expect_guard();
  }
  // Without a current model there is nothing to skin into.
  GEN_ZO2_MATERIAL_GROUP& g = model->model.internal_references[0].material_groups[0];
  // The model from the last case is still alive, but skin has reset the global to null, so this
  // call finds no current model.
  gen_mgr2_skin_face_group(&g.face_groups[0], &g);
  EXPECT_TRUE(rig.reported("gen_mgr2_skin_face_group: you have to set gen_mgr2_current_model"));
}

}  // namespace
