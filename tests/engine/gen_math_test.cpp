/*
 * Runs the engine's scalar, vector, plane, polygon and matrix helpers on small inputs and compares
 * the results with values worked out by hand or reached by a second route. Bad input is checked
 * through its report: the tests that expect one hold a TempFolder and search its error.txt for the
 * text. The matrix tests set one operation against another, such as a transform against a full
 * multiply, with matrices as 16 floats whose origin sits in elements 12 to 14. The rotation order
 * is state shared by the whole process, so a test that changes it ends by setting 0 again.
 */
#include "gen_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "box_capture.h"
#include "gen_cull.h"
#include "gen_info.h"
#include "gen_zn_matrix.h"
#include "gen_zo2.h"

namespace {

TEST(EngineMath, DominantAxisTiesGoToZ) {
  struct Case {
    float n[3];
    int32_t code;
  };
  // Code 1 stands for z, 0 for y and 2 for x. Magnitudes are compared, so -3 beats 2 and -5 beats
  // 1. In a tie z beats both others and x beats y: {1, 1, 0} gives 2, {0, 1, 1} gives 1.
  const Case cases[] = {{{0, 0, 1}, 1}, {{0, 1, 0}, 0}, {{1, 0, 0}, 2}, {{1, 1, 0}, 2},
                        {{1, 0, 1}, 1}, {{0, 1, 1}, 1}, {{-3, 2, 1}, 2}, {{0, -5, 1}, 0}};
  for (const Case& c : cases) EXPECT_EQ(gen_math_dominant_axis(c.n), c.code) << c.n[0] << c.n[1] << c.n[2];
}

TEST(EngineMath, PointInPolygonCountsCrossingsWithTolerance) {
  TempFolder folder;
  float square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};  // unit square in the x-z plane
  const GEN_POLYGON polygon = {4, square};
  const float centre[3] = {0.5f, 0, 0.5f};
  const float outside[3] = {1.5f, 0, 0.5f};
  // Code 0 means y dominates the normal, so the crossings are counted in the x-z plane where this
  // square has its area.
  EXPECT_TRUE(gen_point_in_3d_polygon(centre, &polygon, 0));
  EXPECT_FALSE(gen_point_in_3d_polygon(outside, &polygon, 0));
  // The far edge at z = 1 still counts for a point up to 0.001 beyond it.
  const float near_edge[3] = {0.5f, 0, 1.0005f};
  EXPECT_TRUE(gen_point_in_3d_polygon(near_edge, &polygon, 0));
  // 0.01 beyond the edge is ten times the tolerance, so this point falls outside.
  const float past_edge[3] = {0.5f, 0, 1.01f};
  EXPECT_FALSE(gen_point_in_3d_polygon(past_edge, &polygon, 0));
  const GEN_POLYGON two = {2, square};
  // The centre would lie inside the full square, so the false comes from the vertex count alone.
  EXPECT_FALSE(gen_point_in_3d_polygon(centre, &two, 0));
  EXPECT_NE(folder.read("error.txt").value_or("").find("a polygon cant have less than 3 vertices"), std::string::npos);
}

TEST(EngineMath, AnOrderCodeOutsideTheThreeAxesAndTooBigAPowerAreReported) {
  TempFolder folder;
  // Returns just the text that one call added to error.txt. The file keeps growing through the
  // test, so searching all of it would let an earlier case's report satisfy a later one.
  auto raised_by = [&](auto call) {
    const size_t before = folder.read("error.txt").value_or("").size();
    call();
    return folder.read("error.txt").value_or("").substr(before);
  };
  // A unit square in the y-z plane, seen along x (code 2); a point in its middle. Only codes above 2
  // are refused: a negative one crosses on y like code 2.
  float square[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
  const GEN_POLYGON polygon = {4, square};
  const float centre[3] = {0, 0.5f, 0.5f};
  struct Case {
    int32_t code;
    bool inside;
    bool reported;
  };
  // A refused code also answers false, although the point is in the middle of the square.
  for (const Case c : {Case{2, true, false}, Case{3, false, true}, Case{-1, true, false}}) {
    bool inside = false;
    const std::string raised = raised_by([&] { inside = gen_point_in_3d_polygon(centre, &polygon, c.code); });
    EXPECT_EQ(inside, c.inside) << c.code;
    EXPECT_EQ(raised.find("gen_point_in_3d_polygon: wrong order") != std::string::npos, c.reported) << c.code;
  }
  struct Power {
    int32_t n, result;
    bool reported;
  };
  // 524287 is 2^19 - 1 and rounds down to 2^18 = 262144. From 2^19 on, the number is refused and
  // the answer is 0.
  for (const Power c : {Power{524287, 262144, false}, Power{524288, 0, true}, Power{1 << 30, 0, true}}) {
    // Starting at -1 makes a returned 0 distinguishable from a result that was never assigned.
    int32_t result = -1;
    const std::string raised = raised_by([&] { result = gen_math_make_power_of_2(c.n); });
    EXPECT_EQ(result, c.result) << c.n;
    EXPECT_EQ(raised.find("gen_math_make_power_of_2: number is too big....") != std::string::npos, c.reported) << c.n;
  }
  gen_info_deinit();
}

// The nearest point is clamped to the ends of the segment, and the inside flag tells whether
// clamping was needed.
TEST(EngineMath, ClosestPointOnSegment) {
  const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
  struct Case {
    float point[3];
    float result[3];
    int32_t inside;
  };
  // The point {1, 1, 0} projects to x = 1, within 0 to 2, so the flag is 1. {3, 1, 0} projects to
  // x = 3 and is held at the end x = 2, and {-1, 0, 0} is held at the start; both give flag 0.
  const Case cases[] = {{{1, 1, 0}, {1, 0, 0}, 1}, {{3, 1, 0}, {2, 0, 0}, 0}, {{-1, 0, 0}, {0, 0, 0}, 0}};
  for (const Case& c : cases) {
    float r[3];
    int32_t inside = -1;
    const float d2 = gen_math_distance_point_segment_squared(c.point, a, b, r, &inside);
    EXPECT_EQ(inside, c.inside);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r[i], c.result[i]);
    // The distance is worked out again from the returned point. The z term can be left out because
    // every z here is 0. For {3, 1, 0} it is 1 + 1 = 2.
    EXPECT_FLOAT_EQ(d2, (c.point[0] - r[0]) * (c.point[0] - r[0]) + (c.point[1] - r[1]) * (c.point[1] - r[1]));
  }
  float r[3];
  // Set to 1 so that the 0 expected below has to be written by the call.
  int32_t inside = 1;
  const float p[3] = {5, 5, 5};
  // Both ends are the same point, so the segment has no length to divide by. The result is that
  // point, and the flag says outside.
  gen_math_closest_point_on_segment(p, a, a, r, &inside);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(r[0], 0.0f);
}

TEST(EngineMath, Scalars) {
  // The accepted range runs from 2 to 32768: 1 and 65536 are powers of two as well, but both are
  // turned down.
  EXPECT_FALSE(gen_math_is_power_of_2(1));
  EXPECT_TRUE(gen_math_is_power_of_2(2));
  EXPECT_TRUE(gen_math_is_power_of_2(32768));
  EXPECT_FALSE(gen_math_is_power_of_2(65536));
  EXPECT_FALSE(gen_math_is_power_of_2(100));
  // Rounds down, not to the nearest or upwards. Zero has no power of two below it and yields 1.
  EXPECT_EQ(gen_math_make_power_of_2(5), 4);
  EXPECT_EQ(gen_math_make_power_of_2(4), 4);
  EXPECT_EQ(gen_math_make_power_of_2(1), 1);
  EXPECT_EQ(gen_math_make_power_of_2(0), 1);
  EXPECT_EQ(gen_math_make_power_of_2(524287), 262144);
  // The fraction is measured from the next lower whole number: -1.25 - (-2) = 0.75. It therefore
  // stays at or above 0 for negative input.
  EXPECT_FLOAT_EQ(gen_math_fraction(-1.25f), 0.75f);
  EXPECT_EQ(gen_math_fraction(-2.0f), 0.0f);
  EXPECT_FLOAT_EQ(gen_math_fraction(2.5f), 0.5f);
  // Coincident points have no direction and get the same angle as straight up, 1.57075. That is
  // the engine's own quarter turn, slightly less than pi / 2, which EXPECT_FLOAT_EQ would tell
  // apart.
  EXPECT_FLOAT_EQ(gen_math_angle_between_points(0, 0, 0, 0), 1.57075f);
  EXPECT_FLOAT_EQ(gen_math_angle_between_points(0, 0, -1, 0), 3.1415927f);
  EXPECT_FLOAT_EQ(gen_math_angle_between_points(0, 0, 0, -1), -1.57075f);
  float v = 0.0f;
  // The sign of the step is ignored: -0.75 still moves v from 0 up towards 1. The second step
  // would reach 1.5 and stops at the target. Both calls work on the same v, so their order
  // matters.
  EXPECT_FLOAT_EQ(gen_math_approach_value(&v, 1.0f, -0.75f), 0.75f);
  EXPECT_FLOAT_EQ(gen_math_approach_value(&v, 1.0f, 0.75f), 1.0f);
}

TEST(EngineMath, FitWrapsIntoTheRange) {
  TempFolder folder;
  struct Case {
    int32_t value, min, max, result;
  };
  // Both ends belong to the range, so the period is max - min + 1, which is 360 here: 725 - 2 x
  // 360 = 5 and -1 + 360 = 359. With min equal to max the period is 1 and every value lands on 3.
  const Case cases[] = {{360, 0, 359, 0}, {-1, 0, 359, 359}, {-360, 0, 359, 0}, {725, 0, 359, 5},
                        {7, 3, 3, 3},     {5, 0, 359, 5}};
  for (const Case& c : cases) EXPECT_EQ(gen_math_fit_int_min_max(c.value, c.min, c.max), c.result) << c.value;
  // Thousandths wrap with a period of 360.001.
  EXPECT_FLOAT_EQ(gen_math_fit_float_min_max(361.0f, 0.0f, 360.0f), 0.999f);
  // -0.5 + 360.001 = 359.501.
  EXPECT_FLOAT_EQ(gen_math_fit_float_min_max(-0.5f, 0.0f, 360.0f), 359.501f);
  // A reversed range is reported and hands the value back instead of dividing by zero.
  EXPECT_EQ(gen_math_fit_int_min_max(17, 5, 4), 17);
  EXPECT_FLOAT_EQ(gen_math_fit_float_min_max(17.0f, 5.0f, 4.0f), 17.0f);
  // Values past the integer range of thousandths and endless angles end instead of hanging.
  EXPECT_TRUE(std::isfinite(gen_math_fit_float_min_max(1e12f, 0.0f, 360.0f)));
  // Subtracting a turn from infinity leaves infinity, so a loop that wraps by repeated subtraction
  // would never finish.
  float angle = INFINITY;
  gen_math_approach_angle_deg(&angle, 10.0f, 1.0f);
  EXPECT_TRUE(std::isfinite(angle));
  EXPECT_TRUE(std::isfinite(gen_math_angle_difference_rad(1e30f, 0.0f)));
  const std::string log = folder.read("error.txt").value_or("");
  EXPECT_NE(log.find("gen_math_fit_int_min_max: min (5) < max (4)"), std::string::npos);
}

TEST(EngineMath, ApproachAngleWrapsByTheEngineConstants) {
  // 6.0 is more than half a turn, so it is brought to its negative equivalent, about -0.28. The
  // engine's full turn is 6.28, not 2 pi.
  float a = 6.0f;
  gen_math_approach_angle_rad(&a, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(a, 6.0f - 6.28f);  // wrapped even with step 0
  float d = 350.0f;
  // 350 first becomes -10, and a step of 5 towards 10 then gives -5. Without the wrap the angle
  // would go the long way round.
  EXPECT_FLOAT_EQ(gen_math_approach_angle_deg(&d, 10.0f, 5.0f), -5.0f);
  // 10 - 350 = -340, and adding a full turn gives the short way, 20. The sign is that of the turn
  // from the first angle to the second.
  EXPECT_FLOAT_EQ(gen_math_angle_difference_deg(350.0f, 10.0f), 20.0f);
}

TEST(EngineMath, RayTriangleCullingForm) {
  // Seen from positive z the corners run anticlockwise, so the front face looks up and a ray going
  // down meets it.
  const double v0[3] = {0, 0, 0}, v1[3] = {1, 0, 0}, v2[3] = {0, 1, 0};
  const double origin[3] = {0.25, 0.25, 1};
  const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1}, along[3] = {1, 0, 0};
  double t, u, v;
  // The outputs hold no values until a hit writes them, so a miss must end the test before they
  // are read.
  ASSERT_EQ(gen_math_intersect_triangle(origin, down, v0, v1, v2, &t, &u, &v), 1);
  EXPECT_DOUBLE_EQ(t, 1.0);
  EXPECT_DOUBLE_EQ(u, 0.25);
  EXPECT_DOUBLE_EQ(v, 0.25);
  // The back face and a parallel ray are rejected.
  const double below[3] = {0.25, 0.25, -1};
  EXPECT_EQ(gen_math_intersect_triangle(below, up, v0, v1, v2, &t, &u, &v), 0);
  EXPECT_EQ(gen_math_intersect_triangle(origin, along, v0, v1, v2, &t, &u, &v), 0);
}

TEST(EngineMath, PlaneFromPointsFacesByWinding) {
  const float p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 0, 1};
  float plane[4];
  gen_math_plane_from_points(p0, p1, p2, plane);
  // (p0 - p1) x (p2 - p0) = (-1, 0, 0) x (0, 0, 1) = (0, 1, 0)
  EXPECT_FLOAT_EQ(plane[1], 1.0f);
  EXPECT_FLOAT_EQ(plane[3], 0.0f);
  const float above[3] = {3, 2, 3};
  // The normal has unit length, so the result is the height above the plane in the same units as
  // the points, positive on the side the normal points to.
  EXPECT_FLOAT_EQ(gen_math_distance_point_plane(above, plane), 2.0f);
}

TEST(EngineMath, VectorsPlanesLinesAndMovesByAngles) {
  TempFolder folder;
  const float a[3] = {1, 2, 3}, b[3] = {-2, 0, 5};
  EXPECT_FLOAT_EQ(gen_math_dot_product(a, b), 13);
  float c[3];
  gen_math_cross_product(a, b, c);
  EXPECT_EQ((std::vector<float>(c, c + 3)), (std::vector<float>{10, -11, 4}));
  float v[3] = {3, 0, 4};
  gen_math_normalize(v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float zero[3] = {0, 0, 0};
  gen_math_normalize(zero);
  EXPECT_EQ(zero[0] + zero[1] + zero[2], 0.0f) << "a zero vector stays";
  float copy[3];
  gen_math_copy_vector(copy, a);
  EXPECT_EQ(copy[2], 3.0f);
  // (p0 - p1) x (p2 - p0), normalised: this winding faces down.
  const float p0[3] = {0, 0, 0}, p1[3] = {0, 0, 2}, p2[3] = {2, 0, 0};
  float n[3];
  // (0, 0, -2) x (2, 0, 0) = (0, -4, 0), which normalises to -1 on y.
  gen_math_triangle_normal(p0, p1, p2, n);
  EXPECT_FLOAT_EQ(n[1], -1);
  float plane[4];
  const float up[3] = {0, 1, 0}, at[3] = {5, 2, 7};
  // The fourth element is minus the dot product of normal and point: -(1 x 2) = -2.
  gen_math_plane_from_point_normal(at, up, plane);
  EXPECT_EQ((std::vector<float>(plane, plane + 4)), (std::vector<float>{0, 1, 0, -2}));
  EXPECT_EQ(gen_math_plane_dominant_axis(plane), 0) << "y up: the x-z plane";
  // All four numbers are divided by the normal's length, 5, so the offset 10 becomes 2. Scaling
  // the normal alone would move the plane.
  gen_plane_normalize(0, 3, 4, 10, plane);
  EXPECT_FLOAT_EQ(plane[1], 0.6f);
  EXPECT_FLOAT_EQ(plane[3], 2);
  float result[3];
  int32_t inside = -1;
  const float q[3] = {1, 3, 0}, s0[3] = {0, 0, 0}, s1[3] = {2, 0, 0};
  EXPECT_FLOAT_EQ(gen_math_distance_point_segment(q, s0, s1, result, &inside), 3);
  EXPECT_EQ(inside, 1);
  EXPECT_FLOAT_EQ(result[0], 1);

  GEN_LINE line{};
  const float l1[3] = {1, 1, 1}, l2[3] = {1, 4, 5};
  gen_math_line_from_points(l1, l2, &line);
  EXPECT_FLOAT_EQ(line.lenght, 5);
  EXPECT_FLOAT_EQ(line.direction[1], 0.6f);
  EXPECT_FLOAT_EQ(line.direction[2], 0.8f);
  EXPECT_EQ(line.origin[0], 1.0f);
  // Equal points give a zero length, which has to be reported because the direction is divided by
  // it.
  gen_math_line_from_points(l1, l1, &line);
  EXPECT_NE(folder.read("error.txt").value_or("").find("assert failed (v->lenght!=0)"), std::string::npos);
  // Null pointers are reported by name and change nothing.
  gen_math_normalize(nullptr);
  gen_math_plane_from_point_normal(at, up, nullptr);
  gen_math_line_from_points(l1, nullptr, &line);
  EXPECT_FLOAT_EQ(line.origin[1], 1);
  // Read once after the three calls, as the log keeps each report.
  const std::string log = folder.read("error.txt").value_or("");
  for (const char* text : {"assert failed (vector!=NULL)", "assert failed (plane!=NULL)", "assert failed (p2!=NULL)"})
    EXPECT_NE(log.find(text), std::string::npos) << text;

  struct MoveCase {
    float heading, pitch;
    float x, y, z;
  };
  const float h = 1.5707963f;
  // With both angles 0 the move of 2 goes along negative z. A quarter turn of heading sends it
  // along positive x, a quarter turn of pitch along negative y.
  for (const MoveCase& m : {MoveCase{0, 0, 0, 0, -2}, MoveCase{h, 0, 2, 0, 0}, MoveCase{0, h, 0, -2, 0}}) {
    float x = 0, y = 0, z = 0;
    gen_math_move_point_by_angles(2, m.heading, m.pitch, &x, &y, &z);
    EXPECT_NEAR(x, m.x, 1e-5f) << m.heading << " " << m.pitch;
    EXPECT_NEAR(y, m.y, 1e-5f) << m.heading << " " << m.pitch;
    EXPECT_NEAR(z, m.z, 1e-5f) << m.heading << " " << m.pitch;
  }
}

TEST(EngineMatrix, MultiplyMayWriteIntoEitherInput) {
  float a[16], b[16], expected[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = static_cast<float>(i + 1);
    // Small whole numbers keep each product and sum exact in a float, which is why the comparison
    // below can ask for equality.
    b[i] = static_cast<float>((i * 7) % 5 - 2);
  }
  zn_3d_matrix_multiply(expected, a, b);
  float into_a[16], into_b[16];
  zn_3d_matrix_copy(into_a, a);
  zn_3d_matrix_copy(into_b, b);
  // The result lands in an operand. Writing elements straight away would destroy values that later
  // rows or columns still need.
  zn_3d_matrix_multiply(into_a, into_a, b);
  zn_3d_matrix_multiply(into_b, a, into_b);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(into_a[i], expected[i]);
    EXPECT_EQ(into_b[i], expected[i]);
  }
}

// The transforms agree with the scene's own multiply: m times a matrix whose first column is the
// vector, the weight in its fourth row.
TEST(EngineMatrix, TransformsAgreeWithTheMultiplyColumnByColumn) {
  float m[16];
  zn_3d_matrix_identity(m);
  zn_3d_matrix_translate(m, 10.0f, -20.0f, 30.0f);
  zn_3d_matrix_rotate_z(m, 30.0f);
  zn_3d_matrix_rotate_x(m, -45.0f);
  zn_3d_matrix_scale(m, 2.0f, 3.0f, 0.5f);
  struct Case {
    float v[4];  // the fourth: the translation's weight
  };
  const Case cases[] = {{{1, 2, 3, 1}}, {{-4, 0.5f, 7, 1}}, {{1, 2, 3, 0}}, {{0, -1, 2, 0.25f}}, {{0, 0, 0, 1}}};
  for (const Case& c : cases) {
    // The remaining three columns are zero, so just the first column of the product, elements 0 to
    // 2, has anything to compare.
    float column[16] = {c.v[0], c.v[1], c.v[2], c.v[3]};
    float product[16];
    zn_3d_matrix_multiply(product, m, column);
    float weighted[3], point[3], direction[3];
    gen_math_transform(m, c.v, c.v[3], weighted);
    gen_math_transform_point(m, c.v, point);
    gen_math_transform_direction(m, c.v, direction);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(weighted[k], product[k], 1e-4f) << c.v[3] << " " << k;
      // The product adds the translation times the weight, while a point takes it in full, so the
      // missing part is added. At weight 0.25 that is 0.75 of the translation. A direction takes
      // none, so the next line subtracts the weighted part.
      EXPECT_NEAR(point[k], product[k] + (1.0f - c.v[3]) * m[12 + k], 1e-4f) << c.v[3] << " " << k;
      EXPECT_NEAR(direction[k], product[k] - c.v[3] * m[12 + k], 1e-4f) << c.v[3] << " " << k;
    }
  }
  // A normal through a matrix with an unbounded translation stays finite.
  m[12] = INFINITY;
  const float normal[3] = {0, 0, 1};
  float out[3];
  gen_math_transform_direction(m, normal, out);
  for (float x : out) EXPECT_TRUE(std::isfinite(x));
}

TEST(EngineMatrix, RotationOrders) {
  TempFolder folder;
  float start[16];
  zn_3d_matrix_identity(start);
  // The tilt about x makes the matrix's own y axis differ from the world's. Without it both kinds
  // of turn would give the same rotation.
  zn_3d_matrix_rotate_x(start, 30.0f);
  zn_3d_matrix_translate(start, 1, 2, 3);
  auto rotated = [&](uint32_t order) {
    float m[16];
    zn_3d_matrix_copy(m, start);
    zn_3d_set_rotation_order(order);
    // Only y turns, so the sequence of axes plays no part and the result shows just whether bit 8
    // chose own axes or world axes.
    zn_3d_matrix_rotate_ordered(m, 0, 90, 0);
    std::vector<float> v(m, m + 16);
    return v;
  };
  float world[16], own[16];
  zn_3d_matrix_copy(world, start);
  zn_3d_matrix_rotate_world_y(world, 90);
  zn_3d_matrix_copy(own, start);
  zn_3d_matrix_rotate_y(own, 90);
  EXPECT_EQ(rotated(0), std::vector<float>(world, world + 16));
  EXPECT_EQ(rotated(8), std::vector<float>(own, own + 16));
  EXPECT_EQ(rotated(6), std::vector<float>(start, start + 16));
  EXPECT_NE(folder.read("error.txt").value_or("").find("somethings wrong with rotation order -> 6"), std::string::npos);
  // The world-axis rotation keeps the origin where it was.
  EXPECT_FLOAT_EQ(world[12], start[12]);
  EXPECT_FLOAT_EQ(world[13], start[13]);
  EXPECT_FLOAT_EQ(world[14], start[14]);
  zn_3d_set_rotation_order(0);
}

TEST(EngineMatrix, ReferenceMatricesGetSetPrintAndTheOrderWord) {
  TempFolder folder;
  GEN_ZO2_REFERENCE references[2]{};
  // The reference finds its matrix through this index, so a write through reference 1 must land in
  // matrices[1].
  references[1].matrix = 1;
  float matrices[2][16];
  GEN_ZO2_MODEL model{};
  model.in_use = 1;
  model.header.num_references = model.header.num_reference_matrices = 2;
  model.references = references;
  model.matrices = matrices;
  float m[16];
  zn_3d_matrix_identity(m);
  m[13] = 4;
  zn_3d_object_reference_set_matrix(&model, 1, m);
  EXPECT_EQ(matrices[1][13], 4.0f);
  float back[16] = {};
  zn_3d_object_reference_get_matrix(&model, 1, back);
  EXPECT_EQ(std::vector<float>(back, back + 16), std::vector<float>(m, m + 16));
  // Two references make 0 and 1 the valid numbers, so 2 is the first one outside.
  zn_3d_object_reference_get_matrix(&model, 2, back);
  EXPECT_NE(folder.read("error.txt").value_or("").find(
                "reference_matrix_num>=0 && reference_matrix_num<object->num_references"),
            std::string::npos);
  // About the world's x and z axes through the matrix's own origin.
  zn_3d_matrix_rotate_world_x(m, 90);
  EXPECT_NEAR(m[6], 1, 1e-4f) << "y turns into z";
  // Turning about the world's origin instead would swing the point (0, 4, 0) away from the y axis.
  zn_3d_matrix_rotate_world_z(m, 90);
  EXPECT_NEAR(m[13], 4, 1e-6f) << "the origin stays";
  zn_3d_matrix_print(m);
  const std::string log = folder.read("history.txt").value_or("");
  EXPECT_EQ(log.rfind("Matrix:\n", 0), 0u);
  // The last printed row holds elements 12 to 15, the origin and the closing 1.
  EXPECT_NE(log.find("0.000000 4.000000 0.000000 1.000000\n"), std::string::npos) << log;
  // 13 is 8 + 5: own axes with the sixth sequence. The setter answers with the word now in force.
  EXPECT_EQ(zn_3d_set_rotation_order(13), 13u);
  EXPECT_EQ(zn_3d_get_rotation_order(), 13u);
  zn_3d_set_rotation_order(0);
}

}  // namespace
