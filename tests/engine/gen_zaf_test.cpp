#include "gen_zaf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gen_zo2.h"
#include "model_fixture.h"

namespace {

const std::array<float, 16> kIdentity = translation_matrix(0, 0, 0);

struct FrameCase {
  uint32_t flags;
  float time;
  uint16_t file_frames;
  int32_t frame, next;
  float t;
};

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
    EXPECT_NEAR(t, c.t, 1e-5);
  }
}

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
    if (zaf.in_use) gen_zaf_free(&zaf);
    gen_zo2_free(&model);
  }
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
  for (const Step& step : {Step{0.25f, 0.5f}, Step{0.5f, 1.0f}, Step{0.0f, 0.0f}}) {
    SCOPED_TRACE(step.time);
    ZN_3D_OBJECT_STATE state{0, 0, step.time};
    gen_zo2_compute_skeletal(&s.model, &state, &s.zaf);
    EXPECT_EQ(s.at(0), (Vec3{-1, step.lift, -1}));
    EXPECT_EQ(s.at(16), (Vec3{-1, step.lift, 2}));
    EXPECT_EQ(s.at(32), (Vec3{2, step.lift, -1}));
    EXPECT_EQ(s.at(48), (Vec3{0, 1, 0}));
    EXPECT_FLOAT_EQ(s.pad(0), 7.0f);
  }
  EXPECT_EQ(rig.error_count(), 0);
}

TEST(ZafSkinning, RecordsFanOutRotateInColumnOrderAndNormalise) {
  ModelRig rig;
  Zo2Writer w = zo2_fixture_b();
  w.skeletal_data.clear();
  // One record for all three vertices (rotated a quarter turn about z), one with no bones.
  w.skeletal_data += skin_record(0, {0}, {{0, 48}, {16, 64}, {32, 80}}, {{{1, 0, 0, 1, 0, 3, 0, 0}}});
  w.skeletal_data += skin_record(static_cast<uint32_t>(w.skeletal_data.size()), {}, {{32, 80}}, {});
  const std::array<float, 16> quarter = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Skinned s(w, zaf_bytes({{"turn", 0, 1}}, {{quarter}}));
  ZN_3D_OBJECT_STATE state{0, 0, 0};
  gen_zo2_compute_skeletal(&s.model, &state, &s.zaf);
  EXPECT_EQ(s.at(0), (Vec3{0, 1, 0}));
  EXPECT_EQ(s.at(16), (Vec3{0, 1, 0}));
  EXPECT_EQ(s.at(48), (Vec3{-1, 0, 0}));  // (0, 3, 0) turned and normalised
  EXPECT_EQ(s.at(32), (Vec3{0, 0, 0}));   // the bone-less record written last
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
  EXPECT_EQ(gen_zaf_find_animation(&zaf, "WALK"), 1);
  EXPECT_EQ(gen_zaf_find_animation(&zaf, "run"), -1);
  EXPECT_NE(rig.history().find("animation 1, name: walk , start frame 1 , end frame 3\n"), std::string::npos);
  EXPECT_NE(rig.history().find("FILE SIZE 288\n"), std::string::npos);
  gen_zaf_free(&zaf);
  EXPECT_EQ(zaf.in_use, 0);
  gen_zaf_free(&zaf);
  EXPECT_TRUE(rig.reported("gen_zaf_free: zaf not in use or freed already"));
}

struct ZafDamage {
  const char* what;
  std::string bytes;
  const char* report;
};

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
    ModelRig rig;
    file_write("d.zaf", c.bytes);
    GEN_ZAF zaf{};
    EXPECT_NE(gen_zaf_load(&zaf, "d.zaf"), 0);
    EXPECT_EQ(zaf.in_use, 0);
    EXPECT_EQ(zaf.matrices, nullptr);
    EXPECT_TRUE(rig.reported(c.report)) << rig.errors();
  }
}

struct SkinDamage {
  const char* what;
  void (*damage)(Zo2Writer& w);
  int32_t animation;
  const char* report;
};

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
  EXPECT_EQ(s.at(0), (Vec3{-1, 0, -1}));
}

}  // namespace
