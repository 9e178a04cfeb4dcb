// The model store of ZO2 models and what the world render asks of the model drawing.
#pragma once

#include <cstdint>

struct GEN_ZO2_MODEL;
struct GEN_ZAF;
struct ZN_3D_OBJECT_STATE;

// Bit 0 skinned models, bit 1 static models, bit 2 2D sprites may be put.
constexpr uint32_t GEN_ZO2_DRAW_MASK = 7;
constexpr uint32_t GEN_ZO2_DRAW_SPRITES = 4;

void gen_zo2_init();
void gen_zo2_deinit();
bool gen_zo2_is_inited();

// Model store and drawing.
void gen_zo2_free_all();
void gen_mgr2_free_draw_lists();
void gen_zo2_set_pass(int32_t pass);
void gen_zo2_draw(GEN_ZO2_MODEL* model, ZN_3D_OBJECT_STATE* state, GEN_ZAF* animation);
// Sets bits of the model's properties word (0x20: drawn at least once).
void gen_zo2_properties_set(GEN_ZO2_MODEL* model, uint32_t bits);
