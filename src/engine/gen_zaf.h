// ZAF animation files and the skinning of skinned ZO2 models.
#pragma once

#include <cstddef>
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
// The same for a file already in memory; false when refused (the record is then left empty).
bool gen_zaf_load_bytes(GEN_ZAF* zaf, const char* file_name, const uint8_t* data, size_t size);
// The loader's steps over the file being read; each gives the bytes it took (0 for a refused header).
int32_t gen_zaf_load_header(GEN_ZAF* zaf, const char* file_name);
int32_t gen_zaf_load_animations(GEN_ZAF* zaf);
int32_t gen_zaf_load_matrices(GEN_ZAF* zaf);
void gen_zaf_free(GEN_ZAF* zaf);
int32_t gen_zaf_find_animation(GEN_ZAF* zaf, const char* name);
// The two frames the state's time falls between, and the blend factor from the first to the second.
void gen_zo2_skeletal_frames(const GEN_ZAF* zaf, const ZN_3D_OBJECT_STATE* state, int32_t* frame, int32_t* next,
                             float* t);
void gen_zo2_compute_skeletal(GEN_ZO2_MODEL* model, ZN_3D_OBJECT_STATE* state, GEN_ZAF* zaf);
// Frees the scratch matrices of the skinning.
void gen_zo2_free_skeletal_scratch();
// The interpolated bone matrices of the last skinning, and how many there are.
const float (*gen_zo2_skeletal_scratch(int32_t* count))[16];

struct GEN_ZO2_FACE_GROUP;
struct GEN_ZO2_MATERIAL_GROUP;

// Position in a face group's skin stream: the stream lies in [base, end), base 16-byte aligned.
struct GEN_MGR2_SKIN_STREAM {
  const uint8_t* base;
  const uint8_t* position;
  const uint8_t* end;
};

// One output of the skinning, 16 bytes per vertex, written at position while it is below end; a null
// position is an output that is not wanted.
struct GEN_MGR2_SKIN_OUTPUT {
  uint8_t* position;
  uint8_t* end;
};

// Skins a face group of the current model from its skin stream with the last skinning's matrices.
void gen_mgr2_skin_face_group(GEN_ZO2_FACE_GROUP* face_group, GEN_ZO2_MATERIAL_GROUP* group);
// Skins the batches of one bone group (bones: its bone list, count entries) and moves the stream and
// the outputs on. False when the stream or an output ran out, so that the caller stops.
bool gen_mgr2_skin_vertices(GEN_MGR2_SKIN_STREAM* stream, const uint8_t* bones, uint32_t bone_count,
                            uint32_t batches, GEN_MGR2_SKIN_OUTPUT* vertices, GEN_MGR2_SKIN_OUTPUT* normals,
                            GEN_MGR2_SKIN_OUTPUT* tex_coords);
