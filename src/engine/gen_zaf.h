// ZAF animation files and the skinning of skinned ZO2 models.
#pragma once

#include <cstdint>

struct GEN_ZO2_MODEL;

constexpr uint16_t GEN_ZAF_VERSION = 0x100;

struct GEN_ZAF_ANIMATION {
  char name[64];
  uint16_t start_frame;
  uint16_t end_frame;  // the first frame after the animation
};

struct GEN_ZAF {
  uint16_t version;
  uint16_t num_animations;
  uint16_t num_frames;
  uint16_t num_matrices_per_frame;
  GEN_ZAF_ANIMATION* animations;
  float (*matrices)[16];  // frame f, bone b at f x num_matrices_per_frame + b
  uint8_t in_use;
};

// Flags bit 0: time counts frames, else its fraction is a position within the animation.
struct ZN_3D_OBJECT_STATE {
  uint32_t flags;
  int32_t animation;
  float time;
};

int32_t gen_zaf_load(GEN_ZAF* zaf, const char* file_name);
void gen_zaf_free(GEN_ZAF* zaf);
int32_t gen_zaf_find_animation(GEN_ZAF* zaf, const char* name);
// The two frames the state's time falls between, and the blend factor from the first to the second.
void gen_zo2_skeletal_frames(const GEN_ZAF* zaf, const ZN_3D_OBJECT_STATE* state, int32_t* frame, int32_t* next,
                             float* t);
void gen_zo2_compute_skeletal(GEN_ZO2_MODEL* model, ZN_3D_OBJECT_STATE* state, GEN_ZAF* zaf);
// Frees the scratch matrices of the skinning.
void gen_zo2_free_skeletal_scratch();
