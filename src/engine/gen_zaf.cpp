// ZAF animation files and the skinning of skinned ZO2 models from their skeletal block.
#include "gen_zaf.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gen_info.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_str.h"
#include "gen_zo2.h"
#include "zn_io.h"
#include "zn_le.h"

namespace {

const char kDashes[] = "------------------------------------------------------------\n";

float (*scratch)[16] = nullptr;
int32_t scratch_count = 0;


float f32_get(const uint8_t* p) {
  const uint32_t bits = zn_le_u32_get(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

uint32_t align16(uint32_t position) { return (position + 15u) & ~15u; }

void apply(const float* m, const float* v, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k] * v[3];
}

// Every record fits the block, names bones the frame has and writes inside the vertex data. Checked
// on every skinning: the walk is cheap next to the transforms, and the pair of model and animation
// may change between draws.
bool skeletal_block_sound(const GEN_ZO2_MODEL* model, int32_t matrices) {
  const uint8_t* block = model->skeletal_data;
  const uint32_t end = model->header.skeletal_block_size & ~3u;
  const uint32_t vertex_size = model->header.data_block_size;
  uint32_t p = 0;
  while (p < end) {
    if (end - p < 8) break;
    const uint32_t bones = block[p], refs = block[p + 4];
    const uint32_t vectors = align16(p + 8 + 4 * bones + 8 * refs);
    const uint64_t record_end = static_cast<uint64_t>(vectors) + 32ull * bones;
    if (record_end > end) {
      gen_error("gen_zo2_compute_skeletal: skeletal_data (%i) > skeletal_final (%i)", static_cast<int32_t>(record_end),
                static_cast<int32_t>(end));
      return false;
    }
    for (uint32_t b = 0; b < bones; ++b)
      if (zn_le_u32_get(block + p + 8 + 4 * b) >= static_cast<uint32_t>(matrices)) {
        gen_error("gen_zo2_compute_skeletal: bone %u of the skin record at %u is not in the animation",
                  zn_le_u32_get(block + p + 8 + 4 * b), p);
        return false;
      }
    for (uint32_t r = 0; r < 2 * refs; ++r) {
      const uint32_t offset = zn_le_u32_get(block + p + 8 + 4 * bones + 4 * r);
      if (offset % 4 != 0 || static_cast<uint64_t>(offset) + 12 > vertex_size) {
        gen_error("gen_zo2_compute_skeletal: skin record at %u writes outside the vertex data (%u)", p, offset);
        return false;
      }
    }
    p = static_cast<uint32_t>(record_end);
  }
  if (p < end) {
    gen_error("gen_zo2_compute_skeletal: skeletal_data (%i) > skeletal_final (%i)", static_cast<int32_t>(p + 8),
              static_cast<int32_t>(end));
    return false;
  }
  return true;
}

}  // namespace

int32_t gen_zaf_load(GEN_ZAF* zaf, const char* file_name) {
  if (file_name == nullptr) file_name = "";
  if (zaf == nullptr) {
    gen_error("gen_zaf_load: not a valid pointer for loading -> %s", file_name);
    return -1;
  }
  ZN_FILE* file = zn_io_fopen(file_name, "rb");
  if (file == nullptr) {
    gen_error("gen_zaf_load: cant load file %s. HINT: make sure it actually exists in the directory.", file_name);
    return -1;
  }
  zn_io_fseek(file, 0, 2);
  const int32_t size = zn_io_ftell(file);
  zn_io_fseek(file, 0, 0);
  std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  const bool read = bytes.empty() || zn_io_fread(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), file) ==
                                         static_cast<uint32_t>(bytes.size());
  auto refuse = [&](const char* why) {
    gen_error("gen_zaf_load: %s in file %s", why, file_name);
    zn_io_fclose(file);
    std::memset(zaf, 0, sizeof *zaf);
    return -1;
  };
  if (!read || bytes.size() < 8) return refuse("cant read the header");
  GEN_ZAF z{};
  z.version = zn_le_u16_get(&bytes[0]);
  z.num_animations = zn_le_u16_get(&bytes[2]);
  z.num_frames = zn_le_u16_get(&bytes[4]);
  z.num_matrices_per_frame = zn_le_u16_get(&bytes[6]);
  if (z.version != GEN_ZAF_VERSION) {
    gen_error(
        "gen_zaf_load_header: wrong file version (0x%x) in file %s (expecting version 0x%x). HINT: try re-exporting "
        "this ZO2 model with a newer version of the exporter, or maybe this programm version is older than the ZO2 "
        "file you're trying to load (compare the version numbers).",
        z.version, file_name, GEN_ZAF_VERSION);
    zn_io_fclose(file);
    std::memset(zaf, 0, sizeof *zaf);
    return -1;
  }
  const uint64_t matrices = static_cast<uint64_t>(z.num_frames) * z.num_matrices_per_frame;
  if (bytes.size() != 8 + 68ull * z.num_animations + 48 * matrices) return refuse("blocks do not fill the file");
  gen_history("%s", kDashes);
  gen_history("ZAF FILE\n");
  gen_history("reading %s\n", file_name);
  gen_history("version 0x%x\n", z.version);
  gen_history("num_animations %i\n", z.num_animations);
  gen_history("num_frames %i\n", z.num_frames);
  gen_history("num_matrices_per_frame %i\n", z.num_matrices_per_frame);
  gen_history("%s", kDashes);
  const uint8_t* p = bytes.data() + 8;
  for (uint32_t i = 0; i < z.num_animations; ++i) {
    const uint16_t start = zn_le_u16_get(p + 68 * i + 64), end = zn_le_u16_get(p + 68 * i + 66);
    // An empty range has no frame to wrap into.
    if (!(start < end && end <= z.num_frames)) return refuse("animation with a bad frame range");
  }
  if (z.num_animations > 0) {
    z.animations = static_cast<GEN_ZAF_ANIMATION*>(GEN_MALLOC(sizeof(GEN_ZAF_ANIMATION) * z.num_animations, "zaf_animations"));
    if (z.animations == nullptr) return refuse("no memory for the animations");
  }
  gen_history("ZAF ANIMATIONS\n");
  for (uint32_t i = 0; i < z.num_animations; ++i, p += 68) {
    GEN_ZAF_ANIMATION& a = z.animations[i];
    std::memcpy(a.name, p, 64);
    a.name[63] = 0;
    a.start_frame = zn_le_u16_get(p + 64);
    a.end_frame = zn_le_u16_get(p + 66);
    gen_history("animation %i, name: %s , start frame %i , end frame %i\n", static_cast<int32_t>(i), a.name,
                a.start_frame, a.end_frame);
  }
  if (matrices > 0) {
    z.matrices = static_cast<float(*)[16]>(GEN_MALLOC(sizeof(float[16]) * matrices, "zaf_matrices"));
    if (z.matrices == nullptr) {
      if (z.animations) GEN_FREE(z.animations);
      return refuse("no memory for the matrices");
    }
  }
  gen_history("ZAF MATRICES\n");
  for (uint64_t i = 0; i < matrices; ++i, p += 48) {
    float* m = z.matrices[i];
    const int slots[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int k = 0; k < 12; ++k) m[slots[k]] = f32_get(p + 4 * k);
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    for (int row = 0; row < 4; ++row)
      gen_history("%f %f %f %f\n", m[4 * row], m[4 * row + 1], m[4 * row + 2], m[4 * row + 3]);
    gen_history("\n");
  }
  gen_history("\n");
  gen_history("FILE SIZE %i\n", static_cast<int32_t>(bytes.size()));
  gen_history("...and thats all for zaf file : %s\n", file_name);
  gen_history("\n");
  z.in_use = 1;
  *zaf = z;
  return zn_io_fclose(file);
}

void gen_zaf_free(GEN_ZAF* zaf) {
  if (zaf == nullptr) return;
  if (!zaf->in_use) {
    gen_error("gen_zaf_free: zaf not in use or freed already");
    return;
  }
  if (zaf->animations) GEN_FREE(zaf->animations);
  if (zaf->matrices) GEN_FREE(zaf->matrices);
  zaf->animations = nullptr;
  zaf->matrices = nullptr;
  zaf->in_use = 0;
}

int32_t gen_zaf_find_animation(GEN_ZAF* zaf, const char* name) {
  if (zaf == nullptr || name == nullptr || !zaf->in_use) return -1;
  for (int32_t i = 0; i < zaf->num_animations; ++i)
    if (gen_str_equal_no_case(zaf->animations[i].name, name)) return i;
  return -1;
}

void gen_zo2_skeletal_frames(const GEN_ZAF* zaf, const ZN_3D_OBJECT_STATE* state, int32_t* frame, int32_t* next,
                             float* t) {
  const GEN_ZAF_ANIMATION& a = zaf->animations[state->animation];
  const int32_t s = a.start_frame, e = a.end_frame;
  if (state->flags & 1) {
    *frame = gen_math_fit_int_min_max(static_cast<int32_t>(s + state->time), s, e - 1);
    *next = *frame == zaf->num_frames - 1 ? s : *frame + 1;
    *t = state->time - std::trunc(state->time);
  } else {
    // The fraction stays in [0, 1), so the frames stay inside the animation whatever the time's sign.
    const float x = gen_math_fraction(state->time) * static_cast<float>(e - s) + static_cast<float>(s);
    *frame = static_cast<int32_t>(x);
    if (*frame < s) *frame = s;
    if (*frame > e - 1) *frame = e - 1;
    *next = *frame == e - 1 ? s : *frame + 1;
    *t = x - static_cast<float>(*frame);
  }
}

void gen_zo2_compute_skeletal(GEN_ZO2_MODEL* model, ZN_3D_OBJECT_STATE* state, GEN_ZAF* zaf) {
  if (model == nullptr || state == nullptr || zaf == nullptr) return;
  if (model->header.properties & GEN_ZO2_NO_SKINNING) return;
  if (!zaf->in_use) gen_error("gen_zo2_compute_skeletal: zaf file not in use");
  if (model->header.properties & GEN_ZO2_INTERLEAVED)
    gen_error("gen_zo2_compute_skeletal: interleaved vertices not supported yet");
  if (state->animation < 0 || state->animation >= zaf->num_animations || zaf->animations == nullptr) {
    gen_error("gen_zo2_compute_skeletal: animation out of range -> %i", state->animation);
    return;
  }
  int32_t frame = 0, next = 0;
  float t = 0;
  gen_zo2_skeletal_frames(zaf, state, &frame, &next, &t);
  const int32_t m = zaf->num_matrices_per_frame;
  if (zaf->matrices == nullptr || m == 0) return;
  if (m > scratch_count) {
    void* grown = GEN_REALLOC(scratch, &scratch_count, m, sizeof(float[16]), "gen_zo2_aux_matrix");
    if (grown == nullptr) return;
    scratch = static_cast<float(*)[16]>(grown);
  }
  const float(*a)[16] = zaf->matrices + static_cast<size_t>(frame) * m;
  const float(*b)[16] = zaf->matrices + static_cast<size_t>(next) * m;
  for (int32_t i = 0; i < m; ++i)
    for (int k = 0; k < 16; ++k) scratch[i][k] = a[i][k] + (b[i][k] - a[i][k]) * t;

  uint8_t* block = model->skeletal_data;
  if (block == nullptr) return;
  if (reinterpret_cast<uintptr_t>(block) % 16 != 0) {
    gen_error("skeletal data is not quadword aligned");
    return;
  }
  if (!skeletal_block_sound(model, m)) return;
  const uint32_t end = model->header.skeletal_block_size & ~3u;
  uint8_t* vertices = model->vertex_data;
  uint32_t p = 0;
  while (p < end) {
    const uint32_t bones = block[p], refs = block[p + 4];
    const uint8_t* bone_numbers = block + p + 8;
    const uint8_t* references = bone_numbers + 4 * bones;
    const uint32_t vectors = align16(p + 8 + 4 * bones + 8 * refs);
    float position[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
    for (uint32_t k = 0; k < bones; ++k) {
      const float* mat = scratch[zn_le_u32_get(bone_numbers + 4 * k)];
      float v[8], out[3];
      std::memcpy(v, block + vectors + 32 * k, sizeof v);
      apply(mat, v, out);
      for (int c = 0; c < 3; ++c) position[c] += out[c];
      apply(mat, v + 4, out);
      for (int c = 0; c < 3; ++c) normal[c] += out[c];
    }
    if (normal[0] != 0 || normal[1] != 0 || normal[2] != 0) gen_math_normalize(normal);
    for (uint32_t r = 0; r < refs; ++r) {
      std::memcpy(vertices + zn_le_u32_get(references + 8 * r), position, sizeof position);
      std::memcpy(vertices + zn_le_u32_get(references + 8 * r + 4), normal, sizeof normal);
    }
    p = vectors + 32 * bones;
  }
}

void gen_zo2_free_skeletal_scratch() {
  if (scratch) GEN_FREE(scratch);
  scratch = nullptr;
  scratch_count = 0;
}
