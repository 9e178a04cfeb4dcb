// The opaque pass's per-texture draw lists, as plain data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gen_zo2.h"
#include "model_fixture.h"

namespace {


// The groups of list t in link order, with their masks.
std::vector<uint16_t> masks(GEN_TEX_NUMBER t) {
  int32_t heads = 0, count = 0;
  const GEN_MGR2_DRAW_LIST* lists = gen_mgr2_draw_lists(&heads);
  const GEN_MGR2_DRAW_GROUP* groups = gen_mgr2_draw_groups(&count);
  std::vector<uint16_t> out;
  // The table of heads grows on demand, so a texture beyond its end has had nothing queued yet.
  if (t >= heads) return out;
  // Groups of all textures share one array. Each list starts at its head's index and follows next
  // until -1.
  for (int16_t i = lists[t].first; i != -1; i = groups[i].next) out.push_back(groups[i].pass_mask);
  return out;
}

GEN_ZO2_MATERIAL material(GEN_TEX_NUMBER texture, GEN_TEX_NUMBER env, float env_amount) {
  GEN_ZO2_MATERIAL m{};
  m.texture = texture;
  m.env_texture = env;
  m.env_amount = env_amount;
  return m;
}

TEST(DrawLists, ReflectionsOfAnotherTextureAreQueuedInTheirOwnList) {
  ModelRig rig;
  GEN_ZO2_MATERIAL_GROUP group{};
  const GEN_ZO2_MATERIAL other = material(7, 2, 0.5f), same = material(7, 7, 0.5f), none = material(7, 2, 0.0f);
  // The reflection uses another texture, so the full mask 15 is split: 13 stays with texture 7 and
  // 2 goes to texture 2. With the same texture, or an amount of 0, one group carries all of 15.
  gen_mgr2_add_to_draw_list(7, &group, const_cast<GEN_ZO2_MATERIAL*>(&other), 1, 0, 0, 0);
  EXPECT_EQ(masks(7), (std::vector<uint16_t>{13}));
  EXPECT_EQ(masks(2), (std::vector<uint16_t>{2}));
  gen_mgr2_add_to_draw_list(7, &group, const_cast<GEN_ZO2_MATERIAL*>(&same), 1, 0, 0, 0);
  gen_mgr2_add_to_draw_list(7, &group, const_cast<GEN_ZO2_MATERIAL*>(&none), 1, 0, 1, 0);
  EXPECT_EQ(masks(7), (std::vector<uint16_t>{13, 15, 15}));  // appended in queue order
  EXPECT_EQ(masks(2), (std::vector<uint16_t>{2}));
  int32_t heads = 0, count = 0;
  gen_mgr2_draw_lists(&heads);
  const GEN_MGR2_DRAW_GROUP* groups = gen_mgr2_draw_groups(&count);
  EXPECT_EQ(heads, 57);  // grown to the texture number plus 50
  // Two groups from the split material and one from each of the other two.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(groups[3].clamp, 1);
  // Empties the lists and sets the group count back to 0, so the indexes of old groups no longer
  // lead anywhere.
  gen_mgr2_reset_draw_lists();
  EXPECT_TRUE(masks(7).empty());
  EXPECT_TRUE(masks(2).empty());
  gen_mgr2_draw_groups(&count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rig.error_count(), 0);
}

TEST(DrawLists, BadTextureNumbersAndPropertiesAreReported) {
  ModelRig rig;
  GEN_ZO2_MATERIAL_GROUP group{};
  GEN_ZO2_MATERIAL m = material(3, -1, 0);
  gen_mgr2_add_to_draw_list(-1, &group, &m, 1, 0, 0, 0);
  EXPECT_TRUE(rig.reported("gen_mgr2_add_to_draw_list: out of range -1"));
  // The last argument may be 0 as above, but 2 is refused. Neither this call nor the one before
  // may leave a group behind, as the count below shows.
  gen_mgr2_add_to_draw_list(3, &group, &m, 1, 0, 0, 2);
  EXPECT_TRUE(rig.reported("gen_mgr2_add_to_draw_list: wrong property number"));
  int32_t count = -1;
  gen_mgr2_draw_groups(&count);
  EXPECT_EQ(count, 0);
}

TEST(Mgr2Colours, ShiftMovesEachWordUpBy23AndConvertDividesBy255) {
  uint32_t words[8] = {1, 2, 3, 0x100, 5, 6, 7, 8};
  // The return value points just past the words handled, 4 for each colour, so calls can be
  // chained.
  EXPECT_EQ(gen_mgr2_shift_colours(1, words), words + 4);
  EXPECT_EQ(words[0], 1u << 23);
  // 0x100 is bit 8 and moves to bit 31, the highest that still fits.
  EXPECT_EQ(words[3], 0x100u << 23 & 0xFFFFFFFFu);
  EXPECT_EQ(words[4], 5u) << "only n x 4 words";
  uint32_t colours[4] = {255, 0, 51, 510};
  gen_mgr2_convert_colours(1, colours);
  float f[4];
  // The integers were replaced in place by the bits of floats, so they are copied out as bytes and
  // not converted. 51 / 255 = 0.2, and 510 / 255 = 2 shows that nothing is clamped to 1.
  std::memcpy(f, colours, sizeof f);
  EXPECT_FLOAT_EQ(f[0], 1);
  EXPECT_FLOAT_EQ(f[1], 0);
  EXPECT_FLOAT_EQ(f[2], 0.2f);
  EXPECT_FLOAT_EQ(f[3], 2);
}

}  // namespace
