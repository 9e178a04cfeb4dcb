// ZAF animation files and the skinning of skinned ZO2 models from their skeletal block.
#include "gen_zaf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gen_info.h"
#include "zn_le.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_model_file.h"
#include "gen_str.h"
#include "gen_zo2.h"
#include "zn_io.h"

namespace {

const char kDashes[] = "------------------------------------------------------------\n";

// Holds the interpolated pose, one matrix per bone. gen_zo2_compute_skeletal fills it, and
// gen_mgr2_skin_vertices reads it later through gen_zo2_skeletal_scratch, so the pose has to be
// computed before face groups are skinned.
float (*scratch)[16] = nullptr;
// Room in scratch, in matrices. It can exceed scratch_used, because a smaller animation reuses the
// larger block.
int32_t scratch_count = 0;
int32_t scratch_used = 0;  // matrices the last skinning interpolated


// Rounds up to the next multiple of 16 and leaves exact multiples alone: 24 gives 32, 32 stays 32.
uint32_t align16(uint32_t position) { return (position + 15u) & ~15u; }

// Every record fits the block, names bones the frame has and writes inside the vertex data. Checked
// on every skinning: the walk is cheap next to the transforms, and the pair of model and animation
// may change between draws.
bool skeletal_block_sound(const GEN_ZO2_MODEL* model, int32_t matrices) {
  const uint8_t* block = model->skeletal_data;
  // Rounding down to a multiple of four ignores up to three trailing bytes, so a size of 99 is
  // walked as 96. gen_zo2_compute_skeletal must use the same end, or it would walk records that
  // were not checked here.
  const uint32_t end = model->header.skeletal_block_size & ~3u;
  const uint32_t vertex_size = model->header.data_block_size;
  uint32_t p = 0;
  while (p < end) {
    // Too little is left for the two counts. Leaving the loop with p still below end is what
    // triggers the error after it.
    if (end - p < 8) break;
    // A record is a bone count and a reference count in the low bytes of two words, then 4 bytes
    // per bone number, 8 per reference, padding to 16, and 32 bytes of vectors per bone. With 2
    // bones and 1 reference at p = 0, the lists end at 24, the vectors start at 32 and the record
    // ends at 96.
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
    // A reference is a pair of offsets, one for the position and one for the normal, hence twice
    // refs. Each receives three floats, so 12 bytes must fit behind it.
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

namespace {

// The file being read: the loader reads it whole and the steps take their blocks from it in turn.
struct ZafSource {
  // Borrowed, not owned: the bytes must outlive the load steps, which advance the shared position
  // and so must run in file order: header, animations, matrices.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  const char* name = "";
} source;

const uint8_t* take(size_t bytes) {
  // Comparing with what is left, instead of adding to the position, keeps a huge request from
  // wrapping. A refused request leaves the position where it was.
  if (source.size - source.at < bytes) return nullptr;
  const uint8_t* p = source.data + source.at;
  source.at += bytes;
  return p;
}

// Frees whatever the load steps had allocated so far and zeroes the structure, so in_use is 0 and
// no stale pointer remains. The result is false so that a caller can return it directly.
bool refuse(GEN_ZAF* z, const char* why) {
  gen_error("gen_zaf_load: %s in file %s", why, source.name);
  if (z->animations) GEN_FREE(z->animations);
  if (z->matrices) GEN_FREE(z->matrices);
  std::memset(z, 0, sizeof *z);
  return false;
}

}  // namespace

// Returns the 8 bytes consumed, or 0 when the header is short or has another version. It allocates
// nothing, so a failure here leaves nothing to free.
int32_t gen_zaf_load_header(GEN_ZAF* zaf, const char* file_name) {
  const uint8_t* p = take(8);
  if (p == nullptr) return 0;
  zaf->version = zn_le_u16_get(p);
  zaf->num_animations = zn_le_u16_get(p + 2);
  zaf->num_frames = zn_le_u16_get(p + 4);
  zaf->num_matrices_per_frame = zn_le_u16_get(p + 6);
  if (zaf->version != GEN_ZAF_VERSION) {
    gen_model_wrong_version("gen_zaf_load_header", "ZO2", zaf->version, file_name, GEN_ZAF_VERSION);
    return 0;
  }
  gen_history("%s", kDashes);
  gen_history("ZAF FILE\n");
  gen_history("reading %s\n", file_name);
  gen_history("version 0x%x\n", zaf->version);
  gen_history("num_animations %i\n", zaf->num_animations);
  gen_history("num_frames %i\n", zaf->num_frames);
  gen_history("num_matrices_per_frame %i\n", zaf->num_matrices_per_frame);
  gen_history("%s", kDashes);
  return 8;
}

// Reads 68-byte records: a 64-byte name and two 16-bit frame numbers. The result is the byte
// count, which is also 0 for a file without animations, so the caller detects failed allocation by
// the pointer instead.
int32_t gen_zaf_load_animations(GEN_ZAF* zaf) {
  const uint8_t* p = take(68ull * zaf->num_animations);
  if (p == nullptr) return 0;
  if (zaf->num_animations > 0) {
    zaf->animations =
        static_cast<GEN_ZAF_ANIMATION*>(GEN_MALLOC(sizeof(GEN_ZAF_ANIMATION) * zaf->num_animations, "zaf_animations"));
    if (zaf->animations == nullptr) return 0;
  }
  gen_history("ZAF ANIMATIONS\n");
  for (uint32_t i = 0; i < zaf->num_animations; ++i, p += 68) {
    GEN_ZAF_ANIMATION& a = zaf->animations[i];
    std::memcpy(a.name, p, 64);
    // A name that fills its 64 bytes has no terminator in the file; its last byte is given up for
    // one.
    a.name[63] = 0;
    a.start_frame = zn_le_u16_get(p + 64);
    a.end_frame = zn_le_u16_get(p + 66);
    gen_history("animation %i, name: %s , start frame %i , end frame %i\n", static_cast<int32_t>(i), a.name,
                a.start_frame, a.end_frame);
  }
  return 68 * zaf->num_animations;
}

int32_t gen_zaf_load_matrices(GEN_ZAF* zaf) {
  // Two 16-bit counts can multiply to more than 32 bits hold, so the product is formed in 64.
  const uint64_t matrices = static_cast<uint64_t>(zaf->num_frames) * zaf->num_matrices_per_frame;
  const uint8_t* p = take(48 * matrices);
  if (p == nullptr) return 0;
  if (matrices > 0) {
    zaf->matrices = static_cast<float(*)[16]>(GEN_MALLOC(sizeof(float[16]) * matrices, "zaf_matrices"));
    if (zaf->matrices == nullptr) return 0;
  }
  gen_history("ZAF MATRICES\n");
  for (uint64_t i = 0; i < matrices; ++i, p += 48) {
    float* m = zaf->matrices[i];
    // The file stores 12 floats per matrix, without the fourth of each group of four. File float 3
    // therefore goes to slot 4 and float 9 to slot 12; the skipped slots get the constants 0, 0, 0
    // and 1 below.
    const int slots[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int k = 0; k < 12; ++k) m[slots[k]] = zn_le_f32_get(p + 4 * k);
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    for (int row = 0; row < 4; ++row)
      gen_history("%f %f %f %f\n", m[4 * row], m[4 * row + 1], m[4 * row + 2], m[4 * row + 3]);
    gen_history("\n");
  }
  return static_cast<int32_t>(48 * matrices);
}

// Builds the animation in a local structure and copies it out only when complete, so the caller
// sees either a usable animation or zeroes. Earlier contents of zaf are overwritten without being
// freed.
bool gen_zaf_load_bytes(GEN_ZAF* zaf, const char* file_name, const uint8_t* data, size_t size) {
  source = {data, size, 0, file_name};
  GEN_ZAF z{};
  auto fail = [&](const char* why) {
    refuse(&z, why);
    std::memset(zaf, 0, sizeof *zaf);
    return false;
  };
  if (size < 8) return fail("cant read the header");
  // The header step has already reported its reason and nothing is allocated yet, so only the
  // caller's structure needs clearing.
  if (gen_zaf_load_header(&z, file_name) == 0) {
    std::memset(zaf, 0, sizeof *zaf);
    return false;
  }
  const uint64_t matrices = static_cast<uint64_t>(z.num_frames) * z.num_matrices_per_frame;
  // The size must match exactly, which bounds the blocks before anything is allocated. With 2
  // animations, 10 frames and 5 matrices per frame that is 8 + 136 + 2400 = 2544 bytes.
  if (size != 8 + 68ull * z.num_animations + 48 * matrices) return fail("blocks do not fill the file");
  // The end frame is exclusive. gen_zo2_skeletal_frames relies on this check when it indexes
  // frames without testing them against the matrix block.
  for (uint32_t i = 0; i < z.num_animations; ++i) {
    const uint8_t* a = data + 8 + 68 * i;
    const uint16_t start = zn_le_u16_get(a + 64), end = zn_le_u16_get(a + 66);
    // An empty range has no frame to wrap into.
    if (!(start < end && end <= z.num_frames)) return fail("animation with a bad frame range");
  }
  const int32_t animations = gen_zaf_load_animations(&z);
  if (z.num_animations > 0 && z.animations == nullptr) return fail("no memory for the animations");
  const int32_t matrix_bytes = gen_zaf_load_matrices(&z);
  if (matrices > 0 && z.matrices == nullptr) return fail("no memory for the matrices");
  gen_history("\n");
  gen_history("FILE SIZE %i\n", 8 + animations + matrix_bytes);
  gen_history("...and thats all for zaf file : %s\n", file_name);
  gen_history("\n");
  z.in_use = 1;
  *zaf = z;
  return true;
}

// Returns the result of closing the file when the load succeeded, and -1 otherwise. If the file
// cannot be opened, zaf is left untouched.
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
  // An empty or unmeasurable file gives an empty buffer, which counts as read and is then refused
  // by gen_zaf_load_bytes as shorter than a header.
  std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  const bool read = bytes.empty() || zn_io_fread(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), file) ==
                                         static_cast<uint32_t>(bytes.size());
  bool loaded = false;
  if (read) {
    loaded = gen_zaf_load_bytes(zaf, file_name, bytes.data(), bytes.size());
  } else {
    source.name = file_name;
    refuse(zaf, "cant read the header");
  }
  // The shared source points into the local buffer, which is gone when this function returns.
  source = ZafSource{};
  const int32_t closed = zn_io_fclose(file);
  return loaded ? closed : -1;
}

// Clearing in_use makes a second call report an error instead of freeing twice. The counts keep
// their values, so readers must test in_use before trusting them.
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

// Ignores case and returns the first match when names repeat; -1 means no match or no loaded
// animation.
int32_t gen_zaf_find_animation(GEN_ZAF* zaf, const char* name) {
  if (zaf == nullptr || name == nullptr || !zaf->in_use) return -1;
  for (int32_t i = 0; i < zaf->num_animations; ++i)
    if (gen_str_equal_no_case(zaf->animations[i].name, name)) return i;
  return -1;
}

// Picks the two frames to blend and the blend weight t. With flag bit 0 the time counts frames
// from the start: start 10 and time 3.25 give frames 13 and 14 with t = 0.25. Without it the
// time's fraction spans the animation: range 10 to 20 and time 0.95 give x = 19.5, so frame 19
// blends halfway back into frame 10.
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
    // Float rounding can lift x to the end frame: a fraction just below 1 over the range 1000 to
    // 1010 can sum to 1010. The frame is then held at 1009 and t becomes 1, which lands on the
    // start frame.
    if (*frame > e - 1) *frame = e - 1;
    *next = *frame == e - 1 ? s : *frame + 1;
    *t = x - static_cast<float>(*frame);
  }
}

// Works in two stages: it blends two frames into scratch, then writes skinned positions and
// normals over the model's vertex data. A model without a skeletal block stops after the first
// stage, with the pose ready for gen_mgr2_skin_face_group.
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
  // The block only grows here. scratch is replaced only after a successful allocation, and its new
  // address invalidates pointers handed out earlier by gen_zo2_skeletal_scratch.
  if (m > scratch_count) {
    void* grown = GEN_REALLOC(scratch, &scratch_count, m, sizeof(float[16]), "gen_zo2_aux_matrix");
    if (grown == nullptr) return;
    scratch = static_cast<float(*)[16]>(grown);
  }
  // Matrices lie frame after frame, so with 20 per frame, frame 3 starts at matrix 60.
  const float(*a)[16] = zaf->matrices + static_cast<size_t>(frame) * m;
  const float(*b)[16] = zaf->matrices + static_cast<size_t>(next) * m;
  for (int32_t i = 0; i < m; ++i)
    for (int k = 0; k < 16; ++k) scratch[i][k] = a[i][k] + (b[i][k] - a[i][k]) * t;
  // Readers check bone numbers against this count, not the capacity, so leftovers of a larger
  // animation are not taken for the current pose.
  scratch_used = m;

  uint8_t* block = model->skeletal_data;
  if (block == nullptr) return;
  // align16 rounds offsets from the start of the block, so the vectors lie on 16-byte addresses
  // only if the block itself does.
  if (reinterpret_cast<uintptr_t>(block) % 16 != 0) {
    gen_error("skeletal data is not quadword aligned");
    return;
  }
  // The whole block is checked before the first write, so a bad record leaves the vertices as they
  // were, and the loop below needs no bounds tests.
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
      // Each bone has its own copy of the vertex: three position floats and a fourth value, then
      // the same for the normal. The transformed copies are summed without a division, so any
      // weighting must already be in the stored values.
      std::memcpy(v, block + vectors + 32 * k, sizeof v);
      gen_math_transform(mat, v, v[3], out);
      for (int c = 0; c < 3; ++c) position[c] += out[c];
      gen_math_transform(mat, v + 4, v[7], out);
      for (int c = 0; c < 3; ++c) normal[c] += out[c];
    }
    // A zero normal has no direction to scale to length one and is written as it is.
    if (normal[0] != 0 || normal[1] != 0 || normal[2] != 0) gen_math_normalize(normal);
    // One skinned result may serve several vertices, so it is computed once and copied to each
    // pair of offsets.
    for (uint32_t r = 0; r < refs; ++r) {
      std::memcpy(vertices + zn_le_u32_get(references + 8 * r), position, sizeof position);
      std::memcpy(vertices + zn_le_u32_get(references + 8 * r + 4), normal, sizeof normal);
    }
    p = vectors + 32 * bones;
  }
}

// Afterwards gen_zo2_skeletal_scratch gives null and 0, and gen_mgr2_skin_vertices refuses to use
// bones until a new pose is computed.
void gen_zo2_free_skeletal_scratch() {
  if (scratch) GEN_FREE(scratch);
  scratch = nullptr;
  scratch_count = 0;
  scratch_used = 0;
}

// The pointer stays owned here and is good until the scratch next grows or is freed. count may be
// null.
const float (*gen_zo2_skeletal_scratch(int32_t* count))[16] {
  if (count) *count = scratch_used;
  return scratch;
}

namespace {

// Exceeding either limit is only reported; processing goes on, and it is the checks against the
// stream's end that bound the reads.
constexpr uint32_t kMaxGroupBones = 100;
constexpr uint32_t kMaxBatchQuadwords = 10000;

// The stream's data is the file's: every read is checked against the end of the vertex data.
bool take_u32(GEN_MGR2_SKIN_STREAM* s, uint32_t* out) {
  if (s->end - s->position < 4) return false;
  *out = zn_le_u32_get(s->position);
  s->position += 4;
  return true;
}

// The 64-bit size lets callers pass products such as 48 times a 32-bit count without wrapping
// before the comparison.
bool skip(GEN_MGR2_SKIN_STREAM* s, uint64_t bytes) {
  if (static_cast<uint64_t>(s->end - s->position) < bytes) return false;
  s->position += bytes;
  return true;
}

// Alignment is measured from the base, not from the address: offset 20 moves to 32. Padding that
// would pass the end stops at the end, so the next read fails cleanly.
void align_stream(GEN_MGR2_SKIN_STREAM* s) {
  const uintptr_t offset = static_cast<uintptr_t>(s->position - s->base);
  const uintptr_t aligned = (offset + 15u) & ~static_cast<uintptr_t>(15u);
  s->position = aligned <= static_cast<uintptr_t>(s->end - s->base) ? s->base + aligned : s->end;
}

// An output that is absent counts as success, so callers need no separate case for unwanted data.
// False means fewer than 16 bytes are left.
bool put(GEN_MGR2_SKIN_OUTPUT* out, const float* four) {
  if (out == nullptr || out->position == nullptr) return true;
  if (out->end - out->position < 16) return false;
  std::memcpy(out->position, four, 16);
  out->position += 16;
  return true;
}

bool stream_short() {
  gen_error("gen_mgr2_skin_vertices: the skin stream runs past the vertex data");
  return false;
}

}  // namespace

// Skins the batches of one bone group. The stream and the outputs advance in place, so successive
// groups continue where the last one stopped. The pose must already be in scratch. A vertex takes
// a 16-byte count block, 16 bytes per bone entry, 32 per bone of vectors and 16 of texture
// coordinates: 128 bytes, or 8 quadwords, for 2 bones.
bool gen_mgr2_skin_vertices(GEN_MGR2_SKIN_STREAM* stream, const uint8_t* bones, uint32_t bone_count,
                            uint32_t batches, GEN_MGR2_SKIN_OUTPUT* vertices, GEN_MGR2_SKIN_OUTPUT* normals,
                            GEN_MGR2_SKIN_OUTPUT* tex_coords) {
  // The bone list before the batches is made of 4-byte words and can end off a 16-byte boundary.
  // One alignment is enough, since the batch and vertex parts are multiples of 16.
  align_stream(stream);
  const bool want_normals = normals != nullptr && normals->position != nullptr;
  for (uint32_t batch = 0; batch < batches; ++batch) {
    uint32_t quadwords = 0, expected = 0;
    if (!take_u32(stream, &quadwords) || !take_u32(stream, &expected) || !skip(stream, 8)) return stream_short();
    if (quadwords > kMaxBatchQuadwords) gen_error("something wrong with num_quadwords");
    const uint8_t* const data = stream->position;
    // A batch that claims more than the stream holds ends with the stream.
    const uint8_t* const final_position =
        static_cast<uint64_t>(stream->end - data) >= 16ull * quadwords ? data + 16ull * quadwords : stream->end;
    uint32_t count = 0;
    while (stream->position < final_position) {
      uint32_t n = 0;
      if (!take_u32(stream, &n) || !skip(stream, 12)) return stream_short();
      const uint8_t* entries = stream->position;
      if (!skip(stream, 48ull * n)) return stream_short();
      const uint8_t* vectors = entries + 16ull * n;
      // Only the first three components are summed, so the fourth stays 1 in the output.
      float position[4] = {0, 0, 0, 1}, normal[4] = {0, 0, 0, 1};
      if (n == 0) gen_error("dsjhruewiruo");
      for (uint32_t k = 0; k < n; ++k) {
        // Entries store the slot times four: 12 means slot 3. The slot indexes the group's bone
        // list, which in turn gives the matrix number in the pose, and both steps are checked.
        const uint32_t slot = zn_le_u32_get(entries + 16 * k) / 4;
        if (slot >= bone_count) {
          gen_error("gen_mgr2_skin_vertices: bone slot %u of a group of %u bones", slot, bone_count);
          return false;
        }
        int32_t matrices = 0;
        const float(*m)[16] = gen_zo2_skeletal_scratch(&matrices);
        const uint32_t bone = zn_le_u32_get(bones + 4 * slot);
        if (m == nullptr || bone >= static_cast<uint32_t>(matrices)) {
          gen_error("gen_mgr2_skin_vertices: bone %u is not in the animation", bone);
          return false;
        }
        float v[8], out[3];
        for (int c = 0; c < 8; ++c) v[c] = zn_le_f32_get(vectors + 32 * k + 4 * c);
        gen_math_transform(m[bone], v, v[3], out);
        for (int c = 0; c < 3; ++c) position[c] += out[c];
        if (want_normals) {
          gen_math_transform(m[bone], v + 4, v[7], out);
          for (int c = 0; c < 3; ++c) normal[c] += out[c];
        }
      }
      if (normal[0] != 0 || normal[1] != 0 || normal[2] != 0) gen_math_normalize(normal);
      // Read even when no texture coordinates are wanted, because the next vertex starts behind
      // them.
      const uint8_t* uv = stream->position;
      if (!skip(stream, 16)) return stream_short();
      float coordinates[4];
      for (int c = 0; c < 4; ++c) coordinates[c] = zn_le_f32_get(uv + 4 * c);
      // Each vertex advances the wanted outputs by one entry, which keeps the same index in
      // positions, normals and coordinates.
      if (!put(vertices, position) || (want_normals && !put(normals, normal)) || !put(tex_coords, coordinates)) {
        gen_error("gen_mgr2_skin_vertices: more skinned vertices than the face group holds");
        return false;
      }
      ++count;
    }
    if (count != expected) gen_error("ssssssssssssssss");
    if (stream->position != data + 16ull * quadwords) gen_error("skeletal_data!=skeletal_final");
    // Vertex reads are checked against the stream's end, not the batch's, so a vertex may run past
    // its batch. Setting the position here starts the next batch where the header placed it.
    stream->position = final_position;
  }
  return true;
}

// Skins one face group of gen_mgr2_current_model, which must be set first. Its stream and its
// outputs are offsets into the same vertex data. The stream is a group count, then per group an
// ignored word, a bone count, the bone numbers, a batch count and the batches.
void gen_mgr2_skin_face_group(GEN_ZO2_FACE_GROUP* face, GEN_ZO2_MATERIAL_GROUP* group) {
  GEN_ZO2_MODEL* model = gen_mgr2_current_model;
  if (model == nullptr || model->vertex_data == nullptr) {
    gen_error("gen_mgr2_skin_face_group: you have to set gen_mgr2_current_model");
    return;
  }
  if (face == nullptr || group == nullptr) return;
  uint8_t* const data = model->vertex_data;
  const uint32_t size = model->header.data_block_size;
  // Each output holds the face group's vertices, and no more than the vertex data has room for.
  auto output = [&](uint32_t offset, bool wanted) {
    GEN_MGR2_SKIN_OUTPUT out = {nullptr, nullptr};
    if (!wanted || offset >= size) return out;
    // The offset is known to be below size, so the subtraction cannot wrap. With 100 vertices and
    // 1000 bytes left, the output gets 1000 instead of 1600 bytes, and put refuses the 63rd
    // vertex.
    const uint64_t bytes = std::min<uint64_t>(16ull * face->num_vertices, size - offset);
    out.position = data + offset;
    out.end = out.position + bytes;
    return out;
  };
  GEN_MGR2_SKIN_OUTPUT vertices = output(face->vertices, true);
  // Property bit 0 asks for normals and bit 1 for texture coordinates; positions are always
  // requested.
  GEN_MGR2_SKIN_OUTPUT normals = output(face->normals, (group->properties & 1) != 0);
  GEN_MGR2_SKIN_OUTPUT tex_coords = output(face->texture_coordinates, (group->properties & 2) != 0);
  if (face->skin >= size) {
    stream_short();
    return;
  }
  GEN_MGR2_SKIN_STREAM stream = {data, data + face->skin, data + size};
  uint32_t groups = 0;
  if (!take_u32(&stream, &groups)) {
    stream_short();
    return;
  }
  // The outputs are shared by the groups, so their vertices follow one another. A failure part way
  // keeps what earlier vertices have already written.
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t bone_count = 0, batches = 0;
    if (!skip(&stream, 4) || !take_u32(&stream, &bone_count)) {
      stream_short();
      return;
    }
    if (bone_count > kMaxGroupBones) gen_error("too many bones in a group %i", static_cast<int32_t>(bone_count));
    const uint8_t* bones = stream.position;
    if (!skip(&stream, 4ull * bone_count) || !take_u32(&stream, &batches)) {
      stream_short();
      return;
    }
    if (!gen_mgr2_skin_vertices(&stream, bones, bone_count, batches, &vertices, &normals, &tex_coords)) return;
  }
}
