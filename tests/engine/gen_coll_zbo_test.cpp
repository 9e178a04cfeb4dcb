// Collision queries against the indexed triangles of a ZBO model.
#include <gtest/gtest.h>

#include "gen_coll.h"
#include "gen_zbo.h"
#include "zbo_fixture.h"

namespace {

struct Loaded {
  explicit Loaded(const ZboWriter& w) {
    w.write("q.zbo");
    gen_zbo_load(&model, "q.zbo");
    EXPECT_EQ(model.in_use, 1);
    gen_coll_set_flags(0);
  }
  ~Loaded() {
    gen_coll_set_flags(0);
    gen_zbo_free(&model);
  }
  GEN_ZBO_MODEL model{};
};

// A sphere takes its centre from a and leaves b unused; a ray runs from a to b.
struct ZboQueryCase {
  const char* what;
  bool ray;
  float a[3], b[3];
  float radius;
  uint32_t flags;
  bool hit;
  float distance;
};

// Fixture D's triangle (0,0,0), (1,0,0), (0,1,0): taken as indices 0, 2, 1 it faces +z.
TEST(ZboCollision, SpheresAndRaysAgainstFixtureD) {
  // The point (0.25, 0.25) lies inside, since 0.25 + 0.25 is below 1. A sphere behind the triangle
  // gives -0.5 once back faces count, with the normal still +z, and the thick ray stops one radius
  // early, at 10 - 0.5 = 9.5.
  const ZboQueryCase cases[] = {
      {"sphere above", false, {0.25f, 0.25f, 0.5f}, {}, 1, 0, true, 0.5f},
      {"sphere below", false, {0.25f, 0.25f, -0.5f}, {}, 1, 0, false, 0},
      {"sphere below, back faces", false, {0.25f, 0.25f, -0.5f}, {}, 1, GEN_COLL_BACK_FACES, true, -0.5f},
      {"sphere outside the node", false, {5, 5, 0.5f}, {}, 1, 0, false, 0},
      {"ray down", true, {0.25f, 0.25f, 10}, {0.25f, 0.25f, -10}, 0, 0, true, 10},
      {"ray up from behind", true, {0.25f, 0.25f, -10}, {0.25f, 0.25f, 10}, 0, 0, false, 0},
      {"thick ray through the middle", true, {0.25f, 0.25f, 10}, {0.25f, 0.25f, -10}, 0.5f, 0, true, 9.5f},
  };
  for (const ZboQueryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZboRig rig;
    Loaded loaded(zbo_fixture_d());
    gen_coll_set_flags(c.flags);
    const uint8_t hit = c.ray ? gen_coll_ray_zbo(c.a, c.b, c.radius, &loaded.model)
                              : gen_coll_sphere_zbo(c.a[0], c.a[1], c.a[2], c.radius, &loaded.model);
    EXPECT_EQ(hit, c.hit ? 1 : 0);
    GEN_COLL_INFO info{};
    gen_coll_get_last_info(&info);
    if (c.hit) {
      EXPECT_NEAR(info.distance, c.distance, 1e-4);
      EXPECT_NEAR(info.normal[2], 1.0f, 1e-5);
      EXPECT_EQ(info.triangle_type, 0);
    }
    EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  }
}

TEST(ZboCollision, StripsAndUnindexedGroupsArePassedOverWithAReport) {
  ZboRig rig;
  ZboWriter w = zbo_fixture_d();
  // Both groups are copies of the one that hits and differ only in their properties: 8 | 1 draws
  // the strip report, 0 the one about unindexed vertices. Being copies, they stay valid while the
  // insert below moves the vector's elements.
  ZboMaterialGroupSpec strip = w.frames[0].space_groups[0].groups[0];
  strip.faces[0].properties = 8 | 1;
  ZboMaterialGroupSpec plain = strip;
  plain.faces[0].properties = 0;
  auto& groups = w.frames[0].space_groups[0].groups;
  groups.insert(groups.begin(), {strip, plain});  // met before the one that hits
  Loaded loaded(w);
  // The hit has to come from the third group, so a refused group is skipped and does not end the
  // query.
  ASSERT_EQ(gen_coll_sphere_zbo(0.25f, 0.25f, 0.5f, 1, &loaded.model), 1);
  EXPECT_TRUE(rig.reported("gen_coll_with_face_group: triangle strips not supported yet"));
  EXPECT_TRUE(rig.reported("gen_coll_with_face_group: only indexed vertices supported"));
  const float p[3] = {0, 0, 1};
  EXPECT_EQ(gen_coll_ray_zbo(p, p, 0, &loaded.model), 0);
  EXPECT_TRUE(rig.reported("gen_coll_ray_zbo: start and end points are the same"));
  // A record that was never loaded answers with no hit.
  GEN_ZBO_MODEL free_record{};
  EXPECT_EQ(gen_coll_sphere_zbo(0, 0, 0, 1, &free_record), 0);
}

}  // namespace
