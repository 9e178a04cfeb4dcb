// Zones and portals: building refuses what would break the chains, points and spheres are placed by the
// subzone planes, and the visit through portals in view marks exactly the zones that can be seen, through
// loops and past the deepest frustum without going out of bounds.
#include "gen_zn_zone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "box_capture.h"
#include "gen_cull.h"
#include "gen_info.h"
#include "gen_zn_matrix.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"

namespace {

// A box subzone x0 <= x <= x1, |y| <= 1, |z| <= 1, by its six inward planes.
ZN_3D_SUBZONE box(float x0, float x1) {
  ZN_3D_SUBZONE s;
  zn_3d_subzone_init(&s);
  // Each row is a, b, c, d, and a point is inside where a*x + b*y + c*z + d is not negative. For
  // box(0, 1), x = 0.5 gives 0.5 on both x planes, while x = 1.2 gives -0.2 on the second and is
  // outside.
  const float planes[6][4] = {{1, 0, 0, -x0}, {-1, 0, 0, x1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
  for (const auto& p : planes) zn_3d_subzone_add_plane(&s, p);
  return s;
}

// A square portal in the plane x = at joining two zones.
ZN_3D_PORTAL square(float at, int32_t zone1, int32_t zone2, float half = 0.5f) {
  ZN_3D_PORTAL p;
  zn_3d_portal_init(&p);
  // The corners run round the square in order, so neighbours in the list share an edge.
  const float v[4][3] = {{at, -half, -half}, {at, half, -half}, {at, half, half}, {at, -half, half}};
  for (const auto& point : v) zn_3d_portal_add_vertex(&p, point);
  p.zone1 = zone1;
  p.zone2 = zone2;
  return p;
}

// Every test gets a fresh world, but gen_frustum and the marks read by zn_3d_zone_visible live
// outside it, so a test must not count on what an earlier one left there.
class Zones : public ::testing::Test {
 protected:
  void SetUp() override {
    zn_3d_world_init(&world);
    float identity[16];
    zn_3d_matrix_identity(identity);
    // This comes before the loop so that the planes written there are the ones that last. A plane
    // of 0, 0, 0, 1 gives 1 for every point and cuts nothing off.
    gen_frustum_update_from(identity, identity);
    // A view that takes in everything unless a test narrows it.
    for (auto& plane : gen_frustum) plane[0] = plane[1] = plane[2] = 0, plane[3] = 1;
  }
  void TearDown() override {
    zn_3d_world_deinit(&world);
    gen_info_deinit();
  }
  // Zones side by side along x, each [i, i + 1], joined by square portals; the camera in zone 0.
  void chain(int32_t count, float half = 0.5f) {
    for (int32_t i = 0; i < count; ++i) {
      // A failed ASSERT leaves only chain(), not the test that called it. The check also pins the
      // zone number to i, which the portals below rely on.
      ASSERT_EQ(zn_3d_world_add_zone(&world), i);
      ZN_3D_SUBZONE s = box(float(i), float(i + 1));
      zn_3d_zone_add_subzone(&world, i, &s);
    }
    // A loop of its own, because a portal is refused unless both its zones exist. chain(3) puts
    // portals at x = 1 and x = 2; a single zone gets none.
    for (int32_t i = 0; i + 1 < count; ++i) {
      ZN_3D_PORTAL p = square(float(i + 1), i, i + 1, half);
      zn_3d_world_add_portal(&world, &p);
    }
    world.camera.position[0] = 0.5f;
  }
  std::vector<int> marks(int32_t count) const {
    std::vector<int> m;
    // The marks are those of the last visibility list that was worked out, whichever world it was
    // for.
    for (int32_t i = 0; i < count; ++i) m.push_back(zn_3d_zone_visible(i));
    return m;
  }
  bool reported(const std::string& text) const {
    // A missing file counts as nothing reported. The whole file is searched, so a message raised
    // earlier in the same test matches too.
    return folder.read("error.txt").value_or("").find(text) != std::string::npos;
  }

  TempFolder folder;
  ZN_3D_WORLD world;
};

TEST_F(Zones, SubzonesKeepDistinctPlanesWithinTheirRoom) {
  ZN_3D_SUBZONE s;
  zn_3d_subzone_init(&s);
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  // The return value is the number of triangles held after the call. All three points lie in z =
  // 0, so the repeat adds a triangle but no plane.
  EXPECT_EQ(zn_3d_subzone_add_triangle(&s, a, b, c), 1);
  EXPECT_EQ(zn_3d_subzone_add_triangle(&s, a, b, c), 2);
  EXPECT_EQ(s.num_planes, 1) << "the same plane is kept once";
  // Two triangles are already in, so counting from 2 fills the subzone exactly; the next call is
  // refused and returns the unchanged count.
  for (int i = 2; i < ZN_3D_SUBZONE_MAX_TRIANGLES; ++i) zn_3d_subzone_add_triangle(&s, a, b, c);
  EXPECT_EQ(zn_3d_subzone_add_triangle(&s, a, b, c), ZN_3D_SUBZONE_MAX_TRIANGLES);
  EXPECT_TRUE(reported("zn_3d_subzone_add_triangle: too many triangles in subzone"));
  // The x coefficients 0 to 24 make every plane different, so none is merged with an earlier one
  // and the list has to run out of room.
  for (int i = 0; i < 25; ++i) {
    const float plane[4] = {float(i), 0, 0, 0};
    zn_3d_subzone_add_plane(&s, plane);
  }
  EXPECT_EQ(s.num_planes, ZN_3D_SUBZONE_MAX_PLANES);
  EXPECT_TRUE(reported("zn_3d_subzone_add_plane: too many planes"));

  ZN_3D_PORTAL p = square(0, 0, 1);
  // The square already has four vertices, so 18 more are offered.
  for (int i = 4; i < 22; ++i) zn_3d_portal_add_vertex(&p, a);
  EXPECT_EQ(p.num_vertices, ZN_3D_PORTAL_MAX_VERTICES);
  EXPECT_TRUE(reported("zn_3d_portal_add_vertex : too many vertices"));
}

TEST_F(Zones, PointsOnTheBoundaryAndWithinTheRadiusAreInside) {
  ZN_3D_SUBZONE s = box(0, 1);
  // A point counts as inside while no plane value is below minus the radius. At x = -0.5 the first
  // plane gives -0.5, just allowed by a radius of 0.5; at x = -0.51 it gives -0.51 and the point
  // is out.
  struct Case {
    float x, radius;
    int32_t inside;
  } cases[] = {{0.5f, 0, 1}, {0.0f, 0, 1}, {1.0f, 0, 1}, {-0.5f, 0.5f, 1}, {-0.51f, 0.5f, 0}, {1.2f, 0, 0}};
  for (const Case& c : cases) {
    const float point[3] = {c.x, 0, 0};
    EXPECT_EQ(zn_3d_in_subzone(&s, point, c.radius), c.inside) << c.x << " " << c.radius;
  }
  // With no planes nothing could reject a point, so an empty subzone would hold all of space if it
  // were not handled apart. It holds nothing, even with a radius of 10.
  ZN_3D_SUBZONE empty;
  zn_3d_subzone_init(&empty);
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(zn_3d_in_subzone(&empty, origin, 10), 0);
  EXPECT_TRUE(reported("zn_3d_in_subzone: subzone has no planes"));
}

TEST_F(Zones, AddsLinkChainsAndRefuseWhatWouldBreakThem) {
  chain(2);
  ZN_3D_SUBZONE more = box(1, 1.5f);
  zn_3d_zone_add_subzone(&world, 1, &more);
  EXPECT_EQ(more.flags & ZN_3D_ZONE_INITED, 0u) << "the caller's record is marked as used";
  EXPECT_EQ(world.zones[1].num_subzones, 2);
  // Links are indices into world.subzones. With two entries the first must lead straight to the
  // last.
  EXPECT_EQ(world.subzones[world.zones[1].first_subzone].next, world.zones[1].last_subzone);
  zn_3d_zone_add_subzone(&world, 1, &more);
  EXPECT_TRUE(reported("zn_3d_zone_add_subzone: subzone not inited"));
  EXPECT_EQ(world.zones[1].num_subzones, 3) << "added all the same";
  EXPECT_EQ(world.num_portals, 2) << "a portal is kept in the chain of each zone";

  // Taken after the good adds, so that one comparison at the end covers every refused call below.
  const int32_t subzones = world.num_subzones, portals = world.num_portals;
  ZN_3D_SUBZONE lost = box(0, 1);
  zn_3d_zone_add_subzone(&world, 7, &lost);
  zn_3d_zone_add_subzone(&world, -1, &lost);
  EXPECT_TRUE(reported("zn_3d_zone_add_subzone: zone not inited"));
  EXPECT_EQ(lost.flags & ZN_3D_ZONE_INITED, 1u);
  // The pairs with one good zone matter most: both zones have to be checked before either chain is
  // touched, or the portal would be left linked on one side and num_portals would have grown by
  // one.
  struct Bad {
    int32_t zone1, zone2;
    const char* message;
  } bad[] = {{1, 1, "zn_3d_world_add_portal: zone1 = zone2"},
             {0, 999, "zn_3d_zone_add_portal: zone not inited"},
             {-1, 0, "zn_3d_zone_add_portal: zone not inited"}};
  for (const Bad& b : bad) {
    ZN_3D_PORTAL p = square(1, b.zone1, b.zone2);
    zn_3d_world_add_portal(&world, &p);
    EXPECT_TRUE(reported(b.message)) << b.message;
    EXPECT_EQ(p.flags & ZN_3D_ZONE_INITED, 1u);
  }
  // Both zones are valid here, so the cleared flag is the only ground for refusal.
  ZN_3D_PORTAL used = square(1, 0, 1);
  used.flags = 0;
  zn_3d_world_add_portal(&world, &used);
  EXPECT_TRUE(reported("zn_3d_zone_add_portal: portal not inited"));
  EXPECT_EQ(world.num_subzones, subzones);
  EXPECT_EQ(world.num_portals, portals);
}

TEST_F(Zones, ThePortalInViewShowsTheNextZone) {
  chain(2);
  const float in_a[3] = {0.5f, 0, 0}, in_b[3] = {1.5f, 0, 0}, nowhere[3] = {9, 9, 9};
  EXPECT_EQ(zn_3d_world_find_zone(&world, in_a), 0);
  EXPECT_EQ(zn_3d_world_find_zone(&world, in_b), 1);
  EXPECT_EQ(zn_3d_world_find_zone(&world, nowhere), -1);

  zn_3d_world_create_visibility_list(&world, world.camera.position);
  EXPECT_EQ(marks(2), (std::vector<int>{1, 1}));
  EXPECT_EQ(zn_3d_world_sphere_visible(&world, in_b, 0.1f), 1);

  // A view that ends before the portal: only the camera's zone is seen.
  const float near_view[4] = {-1, 0, 0, 0.8f};  // x <= 0.8
  // Only plane 0 changes. It gives 0.8 - x, which is 0.3 at the camera but -0.2 at all four
  // corners of the portal at x = 1, so the portal is out of view.
  std::memcpy(gen_frustum[0], near_view, sizeof near_view);
  zn_3d_world_create_visibility_list(&world, world.camera.position);
  EXPECT_EQ(marks(2), (std::vector<int>{1, 0}));
  // The sphere's centre is 0.5 past zone 0's plane at x = 1. A radius of 0.1 does not reach back
  // over it, a radius of 0.6 does, and one seen zone is enough.
  EXPECT_EQ(zn_3d_world_sphere_visible(&world, in_b, 0.1f), 0) << "wholly in the unseen zone";
  EXPECT_EQ(zn_3d_world_sphere_visible(&world, in_b, 0.6f), 1) << "reaching into the seen zone";
  EXPECT_EQ(zn_3d_world_sphere_visible(&world, nowhere, 0.1f), 1) << "in no zone at all";

  // The marks were 1, 0 before this call, so the change to 1, 1 comes from it.
  zn_3d_world_create_visibility_list(&world, nowhere);
  EXPECT_EQ(marks(2), (std::vector<int>{1, 1})) << "from outside every zone all are seen";
}

TEST_F(Zones, AZoneSeenOnlyThroughAPortalBeyondAnEarlierFrustum) {
  // Zone 1 leads on to zone 2 through a portal off to the side of the first portal's pyramid.
  chain(2, 0.1f);
  ASSERT_EQ(zn_3d_world_add_zone(&world), 2);
  ZN_3D_SUBZONE s = box(2, 3);
  zn_3d_zone_add_subzone(&world, 2, &s);
  ZN_3D_PORTAL side;
  zn_3d_portal_init(&side);
  // From the eye at x = 0.5 the first portal is 0.5 away with a half width of 0.1, so its pyramid
  // is 0.3 wide to each side at x = 2. A portal starting at 0.9 lies outside it, though the open
  // view alone would let it through.
  const float v[4][3] = {{2, 0.9f, 0.9f}, {2, 1.0f, 0.9f}, {2, 1.0f, 1.0f}, {2, 0.9f, 1.0f}};
  for (const auto& point : v) zn_3d_portal_add_vertex(&side, point);
  side.zone1 = 1;
  side.zone2 = 2;
  zn_3d_world_add_portal(&world, &side);
  zn_3d_world_create_visibility_list(&world, world.camera.position);
  EXPECT_EQ(marks(3), (std::vector<int>{1, 1, 0}));
  // At x = 1.5 the pyramid reaches 0.2 to each side, so 0 is within it and 0.95 is not. The frusta
  // tested are those the visit above left behind.
  const float inside[3] = {1.5f, 0, 0}, outside[3] = {1.5f, 0.95f, 0.95f};
  EXPECT_EQ(zn_3d_point_in_portal_frusta(inside, 1), 1);
  EXPECT_EQ(zn_3d_point_in_portal_frusta(outside, 1), 0);
  EXPECT_EQ(zn_3d_point_in_portal_frusta(outside, 0), 1) << "no frusta at depth 0";
}

TEST_F(Zones, ALoopOfZonesIsNotEnteredAgain) {
  chain(3);
  // The portal sits inside zone 2 yet leads to zone 0: the visit follows the zone numbers, not the
  // geometry. Without a stop at zones already entered, 0, 1, 2, 0 would go round until the depth
  // limit was reported.
  ZN_3D_PORTAL back = square(2.5f, 2, 0, 0.2f);
  zn_3d_world_add_portal(&world, &back);
  zn_3d_world_create_visibility_list(&world, world.camera.position);
  EXPECT_EQ(marks(3), (std::vector<int>{1, 1, 1}));
  EXPECT_FALSE(reported("too much depth"));
}

TEST_F(Zones, AChainDeeperThanTheFrustaStopsAtTheLastOne) {
  // All portals are equal squares in a row, so each one lies within the pyramid of those before
  // it, and depth alone can end the visit.
  chain(25);
  zn_3d_world_create_visibility_list(&world, world.camera.position);
  std::vector<int> want(25, 0);
  // Zone i is reached through i portals, so the last zone marked is ZN_3D_PORTAL_MAX_DEPTH - 1.
  for (int i = 0; i < ZN_3D_PORTAL_MAX_DEPTH; ++i) want[i] = 1;
  EXPECT_EQ(marks(25), want);
  EXPECT_TRUE(reported("zn_3d_compute_portal_frustum : too much depth"));
}

TEST_F(Zones, PortalsWithoutAPolygonAreNotSeenThrough) {
  ZN_3D_PORTAL p;
  zn_3d_portal_init(&p);
  EXPECT_EQ(zn_3d_portal_visible(&p, 0), 0);
  const float a[3] = {0, 0, 0}, b[3] = {0, 1, 0};
  zn_3d_portal_add_vertex(&p, a);
  zn_3d_portal_add_vertex(&p, b);
  EXPECT_EQ(zn_3d_portal_visible(&p, 0), 0);
  // Same view and same depth as above, so the number of vertices alone makes the difference.
  ZN_3D_PORTAL q = square(0, 0, 1);
  EXPECT_EQ(zn_3d_portal_visible(&q, 0), 1);
}

TEST_F(Zones, TooManyZonesLeaveTheMarksAlone) {
  chain(2);
  zn_3d_world_create_visibility_list(&world, world.camera.position);
  // This brings the world to exactly ZN_3D_MAX_VISIBLE_ZONES zones, and that number is already
  // refused.
  for (int i = 2; i < ZN_3D_MAX_VISIBLE_ZONES; ++i) zn_3d_world_add_zone(&world);
  const float near_view[4] = {-1, 0, 0, 0.8f};
  // With this view a visit that ran would give 1, 0; the marks staying at 1, 1 shows that none
  // did.
  std::memcpy(gen_frustum[0], near_view, sizeof near_view);
  zn_3d_world_create_visibility_list(&world, world.camera.position);
  EXPECT_TRUE(reported("zn_3d_world_create_visibility_list: too many zones for visibility list"));
  EXPECT_EQ(marks(2), (std::vector<int>{1, 1}));
  EXPECT_EQ(zn_3d_zone_visible(ZN_3D_MAX_VISIBLE_ZONES + 5), 0);
  const float far_zone[3] = {1.5f, 0, 0};
  EXPECT_EQ(zn_3d_world_sphere_visible(&world, far_zone, 0), 1);
}

TEST_F(Zones, ReferencesTakeTheZoneOfTheirPlacedSphere) {
  chain(2);
  // Built by hand from locals. The header counts must match the arrays, as they are the bounds the
  // call goes by.
  GEN_ZO2_MODEL model{};
  GEN_ZO2_REFERENCE references[2]{};
  GEN_ZO2_INTERNAL_REFERENCE internal{};
  float matrices[1][16];
  zn_3d_matrix_identity(matrices[0]);
  matrices[0][12] = 1.0f;  // moved along x into zone 1
  internal.sphere[0] = 0.5f;
  internal.sphere[3] = 0.1f;
  references[0].matrix = 0;
  // Only matrix 0 exists. Zone starts at 7 so that the -1 is seen to be written, not left over.
  references[1].matrix = 4;
  references[1].zone = 7;
  model.header.num_references = 2;
  model.header.num_reference_matrices = 1;
  model.header.num_internal_references = 1;
  model.references = references;
  model.internal_references = &internal;
  model.matrices = matrices;
  zn_3d_world_compute_reference_zones(&world, &model);
  EXPECT_EQ(references[0].zone, 1);
  EXPECT_EQ(references[1].zone, -1);
  EXPECT_TRUE(reported("matrix_index>=0 && matrix_index<model->num_reference_matrices"));
}

TEST_F(Zones, FreeingTheZonesEmptiesTheWorldsLists) {
  chain(3);
  zn_3d_world_free_zones(&world);
  EXPECT_EQ(world.zones, nullptr);
  EXPECT_EQ(world.subzones, nullptr);
  EXPECT_EQ(world.portals, nullptr);
  EXPECT_EQ(world.num_zones + world.num_subzones + world.num_portals + world.max_zones, 0);
  const float anywhere[3] = {0.5f, 0, 0};
  EXPECT_EQ(zn_3d_world_sphere_visible(&world, anywhere, 0), 1) << "a world without zones sees everything";
  EXPECT_EQ(zn_3d_world_add_zone(&world), 0) << "zones can be built again";
}

// Each refusal of the portal calls in its own words, leaving the world as it was.
TEST_F(Zones, PortalRefusalsAreReportedAndLeaveTheWorldAlone) {
  chain(2);
  const float eye[3] = {0.5f, 0, 0}, point[3] = {1, 0, 0};
  ZN_3D_PORTAL used = square(1, 0, 1);
  used.flags = 0;
  ZN_3D_PORTAL fresh = square(1, 0, 1);
  const int32_t portals = world.num_portals;
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string text;
  };
  // The lambdas capture by reference, so they act on the very portals and world that are checked
  // after the loop.
  const Case cases[] = {
      {"vertex of a used portal", [&] { zn_3d_portal_add_vertex(&used, point); }, "zn_3d_portal_add_vertex: not inited"},
      {"portal of a zone never made", [&] { zn_3d_zone_add_portal(&world, 9, &fresh); },
       "zn_3d_zone_add_portal: zone not inited"},
      {"used portal", [&] { zn_3d_zone_add_portal(&world, 0, &used); }, "zn_3d_zone_add_portal: portal not inited"},
      {"frustum past the deepest", [&] { zn_3d_compute_portal_frustum(&fresh, ZN_3D_PORTAL_MAX_DEPTH, eye); },
       "zn_3d_compute_portal_frustum : too much depth"},
      {"frustum at a negative depth", [&] { zn_3d_compute_portal_frustum(&fresh, -1, eye); },
       "zn_3d_compute_portal_frustum : too much depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only text added by this call is searched, since two of the cases expect the same message and
    // the first would otherwise satisfy the second.
    const size_t before = folder.read("error.txt").value_or("").size();
    c.call();
    const std::string raised = folder.read("error.txt").value_or("").substr(before);
    EXPECT_NE(raised.find(c.text), std::string::npos) << raised;
  }
  EXPECT_EQ(used.num_vertices, 4);
  EXPECT_EQ(world.num_portals, portals);
  EXPECT_EQ(fresh.flags & ZN_3D_ZONE_INITED, 1u) << "a refused portal can still be added";

  // A portal in zone 0's chain that joins two other zones: the visit reports it and goes no further.
  world.portals[world.zones[0].first_portal].zone1 = 5;
  world.portals[world.zones[0].first_portal].zone2 = 6;
  // The view is still open, so zone 1 stays unmarked because of the changed zone numbers and not
  // because the portal is out of sight.
  zn_3d_world_create_visibility_list(&world, world.camera.position);
  EXPECT_TRUE(reported("portal doesnt communicate with the current zone"));
  EXPECT_EQ(marks(2), (std::vector<int>{1, 0}));
}

}  // namespace
