/*
 * Runs sphere, ray and box queries against small ZO2 models and compares the contacts with
 * distances worked out by hand, then does the same for the plain segment, ray and plane functions.
 * Scene takes a Zo2Writer, writes and loads its file and builds the collision map; after a query
 * gen_coll_get_last_info hands back the contact. The query flags and the type mask are shared
 * state that stays set until changed. ModelRig is declared ahead of Scene, so it is destroyed
 * after the model has been freed.
 */
#include "gen_coll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gen_info.h"
#include "gen_zo2.h"
#include "model_fixture.h"

namespace {

// A right triangle in the plane y = 0, with legs of length 3 along x = -1 and z = -1 and its
// hypotenuse on x + z = 1. The origin lies inside.
const std::vector<Vec3> kTriangleA = {{-1, 0, -1}, {-1, 0, 2}, {2, 0, -1}};  // faces +y in file order

// A model and its collision map; the query flags go back to their defaults afterwards.
struct Scene {
  explicit Scene(const Zo2Writer& writer) {
    writer.write("s.zo2");
    gen_zo2_load(&model, "s.zo2");
    EXPECT_EQ(model.in_use, 1);
    gen_zo2_coll_map_create(&model, &map, 50, 20);
    gen_coll_set_flags(0);
    gen_coll_set_type_mask(0xFF);
  }
  // The map goes before the model it was built from. Its record starts zeroed, so inited reads 0
  // and the free is skipped if no map was made.
  ~Scene() {
    gen_coll_set_flags(0);
    gen_coll_set_type_mask(0xFF);
    if (map.inited) gen_zo2_coll_map_free(&map);
    gen_zo2_free(&model);
  }
  GEN_ZO2_MODEL model{};
  GEN_COLL_MAP map{};
};

struct Expect {
  bool hit;
  float distance;
  Vec3 normal;
  Vec3 point;
};

void expect_info(const Expect& e) {
  GEN_COLL_INFO info{};
  gen_coll_get_last_info(&info);
  // The record has to say hit = 0 after a miss even if the query before it hit, since the tables
  // mix both. ASSERT_EQ leaves only this helper, not the calling test.
  ASSERT_EQ(info.hit, e.hit ? 1 : 0);
  if (!e.hit) return;
  EXPECT_NEAR(info.distance, e.distance, 1e-4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(info.normal[k], e.normal[k], 1e-4) << "normal " << k;
    EXPECT_NEAR(info.point[k], e.point[k], 1e-4) << "point " << k;
  }
}

struct SphereCase {
  const char* what;
  Vec3 centre;
  float radius;
  uint32_t flags;
  Expect expect;
};

TEST(CollisionQuery, SphereAgainstOneTriangle) {
  // Over the inside the distance is the centre's height above the plane, negative behind it while
  // the normal stays +y. Beside the edge x = -1 the offsets 0.3 and 0.4 give 0.5; with
  // GEN_COLL_NO_SQUARED_DIST the same contact reads 0.25, the sum before the square root. Beyond
  // the corner 0.8, 0.8 and 0.4 give 1.2, more than the radius.
  const SphereCase cases[] = {
      {"above the inside", {0, 0.5f, 0}, 1, 0, {true, 0.5f, {0, 1, 0}, {0, 0, 0}}},
      {"too high", {0, 1.5f, 0}, 1, 0, {false, 0, {}, {}}},
      {"below, front faces only", {0, -0.5f, 0}, 1, 0, {false, 0, {}, {}}},
      {"below, back faces too", {0, -0.5f, 0}, 1, GEN_COLL_BACK_FACES, {true, -0.5f, {0, 1, 0}, {0, 0, 0}}},
      {"beside an edge", {-1.3f, 0.4f, 0}, 1, 0, {true, 0.5f, {0, 1, 0}, {-1, 0, 0}}},
      {"beside an edge, squared", {-1.3f, 0.4f, 0}, 1, GEN_COLL_NO_SQUARED_DIST, {true, 0.25f, {0, 1, 0}, {-1, 0, 0}}},
      {"beyond the corner", {-1.8f, 0.4f, -1.8f}, 1, 0, {false, 0, {}, {}}},
  };
  ModelRig rig;
  Zo2Writer w;
  w.triangles("tri", "ref", kTriangleA);
  Scene scene(w);
  for (const SphereCase& c : cases) {
    SCOPED_TRACE(c.what);
    gen_coll_set_flags(c.flags);
    const uint8_t hit = gen_coll_sphere_zo2(c.centre[0], c.centre[1], c.centre[2], c.radius, &scene.model, &scene.map);
    EXPECT_EQ(hit, c.expect.hit ? 1 : 0);
    expect_info(c.expect);
  }
  EXPECT_EQ(rig.error_count(), 0);
}

struct RayCase {
  const char* what;
  Vec3 start, end;
  float radius;
  uint32_t flags;
  // Goes into the model's one reference; 1 turns the triangle over, so it is met from below with
  // normal -y.
  uint8_t reference_properties;
  Expect expect;
};

TEST(CollisionQuery, RaysAndThickRaysAgainstOneTriangle) {
  // With 0.5 sideways, 1 - 0.25 = 0.75 is left for the square of the height, so the centre stops
  // at y 0.866 after travelling 9.134.
  const float touch = 10.0f - std::sqrt(0.75f);  // a unit sphere 0.5 beside a corner or an edge touches it here
  // Distances run from the start to the centre at first contact: 10 for a ray down to y = 0, 10 -
  // 1 = 9 with radius 1. The ray that starts within its radius of the plane and runs along it
  // reports its height, 0.5. At x = -2.5 the edge is 1.5 away, out of reach of radius 1.
  const RayCase cases[] = {
      {"down through the inside", {0, 10, 0}, {0, -10, 0}, 0, 0, 0, {true, 10, {0, 1, 0}, {0, 0, 0}}},
      {"up from below", {0, -10, 0}, {0, 10, 0}, 0, 0, 0, {false, 0, {}, {}}},
      {"up from below, back faces", {0, -10, 0}, {0, 10, 0}, 0, GEN_COLL_BACK_FACES, 0, {true, 10, {0, 1, 0}, {0, 0, 0}}},
      {"reversed winding, from above", {0, 10, 0}, {0, -10, 0}, 0, 0, 1, {false, 0, {}, {}}},
      {"reversed winding, from below", {0, -10, 0}, {0, 10, 0}, 0, 0, 1, {true, 10, {0, -1, 0}, {0, 0, 0}}},
      {"beside the triangle", {-1.5f, 10, 0}, {-1.5f, -10, 0}, 0, 0, 0, {false, 0, {}, {}}},
      {"stops short", {0, 10, 0}, {0, 1, 0}, 0, 0, 0, {false, 0, {}, {}}},
      {"thick, through the inside", {0, 10, 0}, {0, -10, 0}, 1, 0, 0, {true, 9, {0, 1, 0}, {0, 0, 0}}},
      {"thick, starting in the slab", {0, 0.5f, 0}, {0, 0.5f, 5}, 1, 0, 0, {true, 0.5f, {0, 1, 0}, {0, 0, 0}}},
      {"thick, beside a corner", {-1.5f, 10, -1}, {-1.5f, -10, -1}, 1, 0, 0, {true, touch, {0, 1, 0}, {-1, 0, -1}}},
      {"thick, beside an edge", {-1.5f, 10, 0.5f}, {-1.5f, -10, 0.5f}, 1, 0, 0,
       {true, touch, {0, 1, 0}, {-1, 0, 0.5f}}},
      {"thick, too far beside", {-2.5f, 10, 0.5f}, {-2.5f, -10, 0.5f}, 1, 0, 0, {false, 0, {}, {}}},
  };
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.what);
    ModelRig rig;
    Zo2Writer w;
    w.triangles("tri", "ref", kTriangleA);
    // The properties must be in the writer before Scene writes the file, hence a new model for
    // each case.
    w.references[0].properties = c.reference_properties;
    Scene scene(w);
    gen_coll_set_flags(c.flags);
    const uint8_t hit = gen_coll_ray_zo2(c.start.data(), c.end.data(), c.radius, &scene.model, &scene.map);
    EXPECT_EQ(hit, c.expect.hit ? 1 : 0);
    expect_info(c.expect);
    EXPECT_EQ(rig.error_count(), 0) << rig.errors();
  }
}

TEST(CollisionQuery, RayWithoutLengthIsRefused) {
  ModelRig rig;
  Zo2Writer w;
  w.triangles("tri", "ref", kTriangleA);
  Scene scene(w);
  const float p[3] = {0, 1, 0};
  EXPECT_EQ(gen_coll_ray_zo2(p, p, 0, &scene.model, &scene.map), 0);
  EXPECT_TRUE(rig.reported("gen_coll_ray_zbo: start and end points are the same"));
}

TEST(CollisionQuery, BoxHitsWhenTheTriangleBoxesOverlap) {
  ModelRig rig;
  Zo2Writer w;
  w.triangles("tri", "ref", kTriangleA);
  Scene scene(w);
  // x + z is at least 3 here, but the box still lies within the triangle's own bounds of -1 to 2
  // in x and z. The hit shows that boxes are compared with boxes; the distance is then exactly 0.
  const float near_min[3] = {1.5f, -0.1f, 1.5f}, near_max[3] = {1.9f, 0.1f, 1.9f};  // beyond the hypotenuse
  EXPECT_EQ(gen_coll_aabb_zo2(near_min, near_max, &scene.model, &scene.map), 1);
  GEN_COLL_INFO info{};
  gen_coll_get_last_info(&info);
  EXPECT_EQ(info.distance, 0.0f);
  EXPECT_FLOAT_EQ(info.normal[1], 1.0f);
  const float far_min[3] = {5, 5, 5}, far_max[3] = {6, 6, 6};
  EXPECT_EQ(gen_coll_aabb_zo2(far_min, far_max, &scene.model, &scene.map), 0);
}

// Triangle A and a copy raised by 0.5 of type 2; a unit sphere at y 0.8 is 0.8 from one, 0.3 from the other.
Zo2Writer two_layers(bool raised_first) {
  Zo2Writer w;
  // Both references place the same object and differ only in matrix and name. The name carries the
  // type: COLLISION_TYPE 2 gives 2, a name without it ends up as 1.
  const uint16_t low = w.identity_matrix();
  const uint16_t high = w.translation(0, 0.5f, 0);
  Zo2FaceGroupSpec face;
  face.num_vertices = 3;
  face.vertices = w.vertices(kTriangleA);
  Zo2MaterialGroupSpec group;
  group.faces = {face};
  const uint16_t object = w.object("tri", {group});
  if (raised_first) w.reference(object, high, "up COLLISION_TYPE 2");
  w.reference(object, low, "down");
  if (!raised_first) w.reference(object, high, "up COLLISION_TYPE 2");
  return w;
}

TEST(CollisionQuery, NearestModeKeepsTheNearestHitWhateverTheOrder) {
  for (bool raised_first : {false, true}) {
    SCOPED_TRACE(raised_first ? "raised first" : "raised second");
    ModelRig rig;
    Scene scene(two_layers(raised_first));
    gen_coll_set_flags(GEN_COLL_NEAREST);
    EXPECT_EQ(gen_coll_sphere_zo2(0, 0.8f, 0, 1, &scene.model, &scene.map), 1);
    // 0.8 - 0.5 = 0.3 to the raised triangle beats 0.8 to the lower one, so its contact at y 0.5
    // has to win in both orders.
    expect_info({true, 0.3f, {0, 1, 0}, {0, 0.5f, 0}});
    GEN_COLL_INFO info{};
    gen_coll_get_last_info(&info);
    EXPECT_EQ(info.triangle_type, 2);
    // First-hit mode stops at the first triangle of the leaf.
    gen_coll_set_flags(0);
    EXPECT_EQ(gen_coll_sphere_zo2(0, 0.8f, 0, 1, &scene.model, &scene.map), 1);
    gen_coll_get_last_info(&info);
    EXPECT_NEAR(info.distance, raised_first ? 0.3f : 0.8f, 1e-4);
    // The type mask picks triangles by their collision type.
    gen_coll_set_type_mask(1);
    gen_coll_set_flags(GEN_COLL_NEAREST);
    EXPECT_EQ(gen_coll_sphere_zo2(0, 0.8f, 0, 1, &scene.model, &scene.map), 1);
    gen_coll_get_last_info(&info);
    // With mask 1 the nearer triangle of type 2 is not considered, so even nearest mode answers
    // with the lower one.
    EXPECT_NEAR(info.distance, 0.8f, 1e-4);
    EXPECT_EQ(info.triangle_type, 1);
    gen_coll_set_type_mask(4);
    EXPECT_EQ(gen_coll_sphere_zo2(0, 0.8f, 0, 1, &scene.model, &scene.map), 0);
  }
}

TEST(CollisionQuery, ListModeKeepsThreeHundredHitsAndReportsTheRest) {
  ModelRig rig;
  Zo2Writer w;
  const uint16_t m = w.identity_matrix();
  Zo2FaceGroupSpec face;
  face.num_vertices = 3;
  face.vertices = w.vertices(kTriangleA);
  Zo2MaterialGroupSpec group;
  group.faces = {face};
  const uint16_t object = w.object("tri", {group});
  // One reference more than the list holds, each of them hit by the sphere at distance 0.5.
  for (int i = 0; i < 301; ++i) w.reference(object, m, "r");
  w.write("l.zo2");
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "l.zo2");
  GEN_COLL_MAP map{};
  gen_zo2_coll_map_create(&model, &map, 1000, 20);
  gen_coll_set_flags(GEN_COLL_LIST);
  EXPECT_EQ(gen_coll_sphere_zo2(0, 0.5f, 0, 1, &model, &map), 1);
  gen_coll_set_flags(0);
  std::vector<GEN_COLL_LIST_ENTRY> entries(400);
  EXPECT_EQ(gen_coll_get_list(entries.data(), 400), 300);
  EXPECT_EQ(gen_coll_get_list(entries.data(), 10), 10);  // never past the caller's room
  EXPECT_NEAR(entries[9].distance, 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(entries[9].plane[1], 1.0f);
  // Index 3 is the x of the second vertex: 2 for file vertex 2, where file vertex 1 would give -1.
  EXPECT_FLOAT_EQ(entries[9].vertices[3], 2.0f);  // query order: vertex 0, then file vertex 2
  EXPECT_TRUE(rig.reported("gen_coll_sphere_face: collision list is way too big"));
  gen_zo2_coll_map_free(&map);
  gen_zo2_free(&model);
}

TEST(CollisionQuery, CachedTrianglesGiveTheSameAnswerAndMissingMapsNone) {
  ModelRig rig;
  Zo2Writer w;
  w.triangles("tri", "ref", kTriangleA, w.translation(0, 2, 0));
  Scene scene(w);
  const float start[3] = {0, 10, 0}, end[3] = {0, -10, 0};
  // The first query leaves the moved triangle in the map. The second must not apply the
  // translation of 2 to it again, or the distance would drop from 8 to 6.
  ASSERT_EQ(gen_coll_ray_zo2(start, end, 0, &scene.model, &scene.map), 1);
  GEN_COLL_INFO first{};
  gen_coll_get_last_info(&first);
  EXPECT_EQ(scene.map.nodes[0].triangles[0].cached, 1);
  EXPECT_FLOAT_EQ(scene.map.nodes[0].triangles[0].vertices[1], 2.0f);  // the reference's matrix applied
  ASSERT_EQ(gen_coll_ray_zo2(start, end, 0, &scene.model, &scene.map), 1);
  GEN_COLL_INFO second{};
  gen_coll_get_last_info(&second);
  EXPECT_FLOAT_EQ(first.distance, 8.0f);
  EXPECT_FLOAT_EQ(second.distance, first.distance);
  EXPECT_FLOAT_EQ(second.point[1], first.point[1]);

  GEN_COLL_MAP empty{};
  // A unit sphere at y 2.5 would touch the triangle at y 2, so the 0 comes from the empty map here
  // and from the null model below.
  EXPECT_EQ(gen_coll_sphere_zo2(0, 2.5f, 0, 1, &scene.model, &empty), 0);
  EXPECT_EQ(gen_coll_sphere_zo2(0, 2.5f, 0, 1, nullptr, &scene.map), 0);
  EXPECT_TRUE(rig.reported("gen_coll_zo2_model!=NULL"));
}

struct SegmentBoxCase {
  Vec3 p0, p1;
  bool hit;
};

TEST(CollisionQuery, SegmentAgainstBox) {
  const float min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
  // A gap on one axis is enough to miss: the third segment spans the box in y but its x ends at
  // -0.5. The last one follows x + y = 1 and crosses from (0, 1) to (1, 0).
  const SegmentBoxCase cases[] = {
      {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},   // through two faces
      {{0.5f, 0.5f, 0.5f}, {5, 5, 5}, true},       // starts inside
      {{-1, -1, 0.5f}, {-0.5f, 2, 0.5f}, false},   // passes the corner
      {{2, 2, 2}, {3, 3, 3}, false},               // beyond one face at both ends
      {{-1, 1, 0.5f}, {2, 1, 0.5f}, true},         // along a face: inclusive
      {{-1, 2, 0.5f}, {2, -1, 0.5f}, true},        // diagonal across
  };
  for (const SegmentBoxCase& c : cases)
    EXPECT_EQ(gen_coll_segment_aabb(c.p0.data(), c.p1.data(), min, max), c.hit)
        << c.p0[0] << "," << c.p0[1] << "," << c.p0[2];
}

TEST(CollisionQuery, RayAgainstSphereAndSegmentAgainstPlane) {
  struct RaySphereCase {
    const char* what;
    Vec3 origin;
    bool hit;
    float distance;
  };
  // A unit sphere at (0, 0, 5), the ray along +z.
  const float d[3] = {0, 0, 1}, centre[3] = {0, 0, 5};
  // From z = 0 the near side is at 5 - 1 = 4; from 5.5, inside, the answer is the exit at z = 6. A
  // sphere behind the origin is no hit, and a single touching point counts as one.
  const RaySphereCase rays[] = {
      {"ahead: the near side", {0, 0, 0}, true, 4},
      {"from inside: the far side", {0, 0, 5.5f}, true, 0.5f},
      {"past it", {0, 0, 7}, false, 0},
      {"beside it", {1.5f, 0, 0}, false, 0},
      {"grazing", {1, 0, 0}, true, 5},
  };
  for (const RaySphereCase& c : rays) {
    SCOPED_TRACE(c.what);
    float distance = -1;
    EXPECT_EQ(gen_coll_ray_sphere(c.origin.data(), d, centre, 1, &distance), c.hit);
    if (c.hit) {
      EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
  }

  struct SegmentPlaneCase {
    const char* what;
    Vec3 p0, p1;
    uint32_t flags;
    bool hit;
    float fraction;
  };
  const float floor[4] = {0, 1, 0, 0};  // y = 0, facing up
  // The fraction is the share of the segment before the plane: from y 3 to y -1 it is 3 / 4. An
  // end exactly on the plane counts as 1, while a segment within the plane never crosses it and is
  // no hit.
  const SegmentPlaneCase segments[] = {
      {"down through it", {0, 3, 0}, {0, -1, 0}, 0, true, 0.75f},
      {"up from behind", {0, -1, 0}, {0, 3, 0}, 0, false, 0},
      {"up from behind, back faces on", {0, -1, 0}, {0, 3, 0}, GEN_COLL_BACK_FACES, true, 0.25f},
      {"above it", {0, 3, 0}, {0, 1, 0}, 0, false, 0},
      {"ending on it", {0, 2, 0}, {0, 0, 0}, 0, true, 1},
      {"lying in it", {0, 0, 0}, {1, 0, 0}, 0, false, 0},
  };
  for (const SegmentPlaneCase& c : segments) {
    SCOPED_TRACE(c.what);
    gen_coll_set_flags(c.flags);
    EXPECT_EQ(gen_coll_get_flags(), c.flags);
    float fraction = -1;
    EXPECT_EQ(gen_coll_segment_plane(c.p0.data(), c.p1.data(), floor, &fraction), c.hit);
    if (c.hit) {
      EXPECT_NEAR(fraction, c.fraction, 1e-5f);
    }
  }
  gen_coll_set_flags(0);
  gen_coll_set_type_mask(2);
  EXPECT_EQ(gen_coll_get_type_mask(), 2);
  gen_coll_set_type_mask(0xFF);
}

TEST(CollisionQuery, LastInfoIntoNoRecordIsReported) {
  TempFolder folder;
  IoLibrary library(0);
  gen_coll_get_last_info(nullptr);
  EXPECT_NE(folder.read("error.txt").value_or("").find("gen_coll_get_last_info: NULL pointer"), std::string::npos);
  gen_info_deinit();
}

}  // namespace
