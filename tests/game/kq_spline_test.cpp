// Spline trails: evaluation, the trail file's tree, freeing it, and the riders' angle helpers.
#include <gtest/gtest.h>

#include <string>

#include "course_rig.h"
#include "kq_spline.h"

namespace {

// Checks curve evaluation and the angle helpers against tables of worked values, and the trail
// tree against trees built by hand or loaded from generated text. The evaluation test fills its
// curve directly, without the allocating constructor. The tree and trail tests note the rig's
// block count first and compare it at the end, so a node or curve left behind by removal,
// insertion, freeing or a failed load makes them fail.
KQ_SPLINE_CURVE curve_of(KQ_SPLINE_POINT a, KQ_SPLINE_POINT b, KQ_SPLINE_POINT c) {
  KQ_SPLINE_CURVE curve{};
  curve.p[0] = a;
  curve.p[1] = b;
  curve.p[2] = c;
  curve.valid = 1;
  return curve;
}

std::string trail_text(const std::vector<std::string>& points, const std::vector<std::string>& curves) {
  std::string text = "[PointSet]\nPointCount=" + std::to_string(points.size()) + "\n";
  char key[32];
  for (size_t i = 0; i < points.size(); ++i) {
    // Keys count from 0 here, while the loaded points carry ids one higher.
    std::snprintf(key, sizeof key, "Point%04zu", i);
    text += std::string(key) + "=" + points[i] + "\n";
  }
  text += "[CurveSet]\nCurveCount=" + std::to_string(curves.size()) + "\n";
  for (size_t j = 0; j < curves.size(); ++j) {
    std::snprintf(key, sizeof key, "Curve%04zu", j);
    text += std::string(key) + "=" + curves[j] + "\n";
  }
  return text;
}

TEST(SplineEval, PassesThroughItsThreePointsAndWritesOnlyTheMaskedComponents) {
  const KQ_SPLINE_CURVE curve = curve_of({1, 2, 3, 0}, {4, 8, -2, 0}, {10, -6, 5, 0});
  struct Case {
    float t;
    uint32_t mask;
    float expected[3];  // 99 where the component must stay untouched
  };
  // A mask of 0 writes all three components. For x at t 0.25 the points 1, 4 and 10 give 1 + (16 -
  // 10 - 3) / 4 + (20 + 2 - 16) / 16 = 2.125.
  const Case cases[] = {
      {0.0f, 0, {1, 2, 3}},
      {0.5f, 0, {4, 8, -2}},
      {1.0f, 0, {10, -6, 5}},
      // c(0.25) = P0 + (4 P1 - P2 - 3 P0) / 4 + (2 P2 + 2 P0 - 4 P1) / 16
      {0.25f, 0, {1 + 3.0f / 4 + 6.0f / 16, 2 + 32.0f / 4 - 40.0f / 16, 3 - 22.0f / 4 + 24.0f / 16}},
      {0.5f, KQ_SPLINE_Y, {99, 8, 99}},
      {1.0f, KQ_SPLINE_X | KQ_SPLINE_Z, {10, 99, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << " mask " << c.mask);
    float out[3] = {99, 99, 99};
    kq_spline_curve_eval(out, &curve, c.t, c.mask);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-5f) << k;
  }
}

TEST(SplineAngles, Atan2AndTurningTheShortWayRound) {
  struct Atan {
    float x, y, expected;
  };
  // The arguments go x first, unlike std::atan2. The third quadrant comes out as 5/4 pi rather
  // than a negative angle, and x = 0 gives the rounded constant 1.57075, positive even when y is 0
  // too.
  const Atan atans[] = {{1, 1, 0.7853982f}, {-1, 1, 2.3561945f}, {-1, -1, 3.9269908f},
                        {0, -2, -1.57075f},  {0, 0, 1.57075f},    {0, 3, 1.57075f}};
  for (const Atan& a : atans) EXPECT_FLOAT_EQ(kq_spline_atan2(a.x, a.y), a.expected) << a.x << "," << a.y;

  struct Turn {
    float from, target, step;
    std::vector<float> path;
  };
  // The last step is cut short at the target: 98 goes to 100, not 102. Going up, 360 itself can
  // appear before the wrap to 5; a start outside the circle is brought into it first, so 370
  // counts as 10 and goes to 5.
  const Turn turns[] = {
      {350, 10, 5, {355, 360, 5, 10, 10}},
      {10, 350, 5, {5, 0, 355, 350, 350}},
      {90, 100, 4, {94, 98, 100, 100}},
      {-30, 300, 20, {310, 300}},  // -30 is 330 first
      {370, 0, 5, {5, 0}},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(testing::Message() << t.from << " toward " << t.target);
    float angle = t.from;
    for (float expected : t.path) {
      kq_spline_angle_turn(&angle, t.target, t.step);
      EXPECT_FLOAT_EQ(angle, expected);
    }
  }
}

TEST(SplineTree, ChildrenKeepTheirOrderWhenRemovedAndInserted) {
  CourseRig rig;
  const int32_t before = rig.blocks();
  const KQ_SPLINE_POINT p{0, 0, 0, 0};
  KQ_SPLINE_NODE* root = kq_spline_node_new(kq_spline_curve_new(&p, &p, &p));
  KQ_SPLINE_NODE* a = kq_spline_child_add(root, kq_spline_curve_new(&p, &p, &p));
  KQ_SPLINE_NODE* b = kq_spline_child_add(root, kq_spline_curve_new(&p, &p, &p));
  KQ_SPLINE_NODE* c = kq_spline_child_add(root, kq_spline_curve_new(&p, &p, &p));
  kq_spline_child_remove(root, b);
  ASSERT_EQ(root->child_count, 2);
  EXPECT_EQ(root->children[0], a);
  EXPECT_EQ(root->children[1], c);
  // The new node takes a as its child and joins the end of root's list, so c moves up to first
  // place instead of d taking the slot a had.
  KQ_SPLINE_NODE* d = kq_spline_node_insert(root, a, kq_spline_curve_new(&p, &p, &p));
  ASSERT_EQ(root->child_count, 2);
  EXPECT_EQ(root->children[0], c);
  EXPECT_EQ(root->children[1], d);
  ASSERT_EQ(d->child_count, 1);
  EXPECT_EQ(d->children[0], a);
  EXPECT_EQ(a->parent, d);
  kq_spline_child_remove(c, a);  // not a child of c: nothing changes
  EXPECT_EQ(c->child_count, 0);
  // Removal only detached b, so freeing root does not reach it and it needs its own call.
  kq_spline_tree_free(&b);
  kq_spline_tree_free(&root);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(rig.blocks(), before);
}

TEST(SplineTrail, FileBecomesATreeInRidingOrder) {
  CourseRig rig;
  const int32_t before = rig.blocks();
  // 0-1-2 then 2-3-4 (follows), 6-7-8 (joins nothing yet), 4-5-6 (follows curve 1), 2-9-4 (a second
  // branch from point 2), 1-1-1 and 0-1-12 (no such point).
  course_file_write("data\\trail.txt",
                    trail_text({"1.0,2.0,3.0", "2,0,0", "3,0,0", "4,0,0", "5,0,0", "6,0,0", "7,0,0", "8,0,0", "9,0,0",
                                "10,0,0"},
                               {"0,1,2", "2,3,4", "6,7,8", "4,5,6", "2,9,4", "0,1,12"}));
  KQ_SPLINE_NODE* root = kq_spline_trail_load("data\\trail.txt");
  ASSERT_NE(root, nullptr);
  // The axes change on loading: file point (1, 2, 3) becomes x 1, y 3, z -2.
  EXPECT_FLOAT_EQ(root->curve->p[0].x, 1.0f);
  EXPECT_FLOAT_EQ(root->curve->p[0].y, 3.0f);
  EXPECT_FLOAT_EQ(root->curve->p[0].z, -2.0f);
  EXPECT_EQ(root->curve->p[0].id, 1);
  EXPECT_EQ(root->curve->p[2].id, 3);
  ASSERT_EQ(root->child_count, 2);
  KQ_SPLINE_NODE* second = root->children[0];
  EXPECT_EQ(second->parent, root);
  EXPECT_EQ(second->curve->p[0].id, 3);
  EXPECT_EQ(second->curve->p[2].id, 5);
  EXPECT_EQ(root->children[1]->curve->p[1].id, 10);
  ASSERT_EQ(second->child_count, 1);
  EXPECT_EQ(second->children[0]->curve->p[2].id, 7);
  EXPECT_EQ(second->children[0]->child_count, 0);  // 6-7-8 came before it and was dropped
  // The search goes by the id of a curve's last point: 7 is where 4-5-6 ends, and 9 would be the
  // end of the dropped 6-7-8.
  EXPECT_EQ(kq_spline_node_find(root, 7), second->children[0]);
  EXPECT_EQ(kq_spline_node_find(root, 9), nullptr);
  EXPECT_NE(rig.history().find("The Curve2 is not connected to the trail"), std::string::npos);
  EXPECT_NE(rig.history().find("The Curve5 names a point that does not exist"), std::string::npos);
  EXPECT_EQ(rig.error_text(), "");
  kq_spline_tree_free(&root);
  EXPECT_EQ(rig.blocks(), before);
}

TEST(SplineTrail, MissingFileOrNoUsableFirstCurveGivesNoTrail) {
  CourseRig rig(0);
  const int32_t before = rig.blocks();
  EXPECT_EQ(kq_spline_trail_load("data\\none.txt"), nullptr);
  EXPECT_NE(rig.error_text().find("-- Loading of the spline file (data\\none.txt) impossible --"), std::string::npos);
  // In turn: no curve at all; a first curve naming point 2 of a two-point set, which the valid
  // second curve does not replace as root; and a negative point count, which leaves point 0
  // undefined for the curve.
  const std::string files[] = {
      trail_text({"0,0,0", "1,0,0"}, {}),
      trail_text({"0,0,0", "1,0,0"}, {"0,1,2", "1,1,1"}),
      "[PointSet]\nPointCount=-5\n[CurveSet]\nCurveCount=1\nCurve0000=0,0,0\n",
  };
  for (const std::string& text : files) {
    course_file_write("data\\t.txt", text);
    EXPECT_EQ(kq_spline_trail_load("data\\t.txt"), nullptr) << text;
  }
  EXPECT_EQ(rig.blocks(), before);
}

}  // namespace
