// The ZBO model table and the reader of ZBO files.
#include "gen_zbo.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gen_gl.h"
#include "gen_info.h"
#include "zn_le.h"
#include "gen_mem.h"
#include "gen_str.h"
#include "gen_tex.h"
#include "gen_zbo_rvertex.h"
#include "gen_model_file.h"
#include "zn_io.h"

// Reads ZBO model files into a growable table of records and releases them again. gen_zbo_init has
// to run before a record can be created or loaded. gen_zbo_load builds the model in a local record
// while load_body walks the file in order: header, frames, skeleton, materials, references,
// animation names. The numbers are checked after the skeleton, before textures or other models are
// loaded. References load through the same function recursively, sharing the table and the stack
// of names being loaded, and the result is copied into the table once the whole file has been
// accepted.
GEN_ZBO_MODEL* gen_zbos = nullptr;
int32_t gen_zbos_count = 0;

namespace {

// Set by gen_zbo_init and cleared by gen_zbo_deinit; creating and loading refuse to work while it
// is false.
bool zbo_inited = false;

// Number of records the table grows by when no free one is left.
constexpr int32_t kGrowth = 50;
// Size of the name buffers including the closing zero, so a name holds at most 199 characters.
constexpr int32_t kNameLimit = 200;
// Deeper chains of references than this are taken for a fault in the files.
constexpr int32_t kMaxLoadDepth = 16;

// Free is 0, so clearing a record with memset also gives it back to the table. A record marked as
// loading is passed over by gen_zbo_create and is not found by gen_zbo_search.
enum : uint8_t { kFree = 0, kInUse = 1, kLoading = 2 };

// The file names of the loads now running, outermost first; the first load_depth entries are
// valid. The pointers are borrowed from the callers and stay in use until the load they belong to
// returns.
const char* loading_names[kMaxLoadDepth];
int32_t load_depth = 0;

// Frees a block and accepts null, so that half-built records can be torn down without a test at
// each call.
void release(void* pointer) {
  if (pointer != nullptr) GEN_FREE(pointer);
}

// Gives a copy that the caller owns, or null when there is no memory.
char* copy_text(const char* text, const char* label) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(GEN_MALLOC_ZEROED(n, label));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// Reads the file field by field over the model files' bounded reader; after the first short read
// or oversized block everything read is zero.
struct Reader : GEN_MODEL_READER {
  const char* file_name = "";

  // Returns false so that a loader can report and stop in one statement.
  bool fail(const char* what) {
    refuse(what);
    return false;
  }
  // A failed read clears the whole buffer, so the fields decoded from it come out as zero instead
  // of leftover stack contents. Callers can therefore decode a block first and test the failure
  // flag afterwards.
  bool read(void* buffer, uint32_t size, const char*) {
    if (GEN_MODEL_READER::read(buffer, size)) return true;
    std::memset(buffer, 0, size);
    return false;
  }
  // Whether the file still holds that many bytes, so that no block is sized beyond it.
  bool holds(uint64_t size, const char*) { return has(size); }
  uint8_t u8(const char* what) {
    uint8_t b[1];
    read(b, 1, what);
    return b[0];
  }
  uint16_t u16(const char* what) {
    uint8_t b[2];
    read(b, 2, what);
    return zn_le_u16_get(b);
  }
  uint32_t u32(const char* what) {
    uint8_t b[4];
    read(b, 4, what);
    return zn_le_u32_get(b);
  }
  float f32(const char* what) {
    uint8_t b[4];
    read(b, 4, what);
    return zn_le_f32_get(b);
  }
  void floats(float* out, int32_t count, const char* what) {
    for (int32_t i = 0; i < count; ++i) out[i] = f32(what);
  }
  void u16s(uint16_t* out, int32_t count, const char* what) {
    for (int32_t i = 0; i < count; ++i) out[i] = u16(what);
  }
};


// A name entry: the destination is the folder plus the entry's last path component, lower case;
// returns false when the entry holds no name (the destination is then left as it was).
bool gen_zbo_aux_get_name_from_file(char* destination, const char* folder, Reader& reader, bool png_rule) {
  std::string name;
  uint32_t length = 0;
  if (!gen_model_name_from_file(reader, &name, folder, &length, png_rule, "gen_zbo_aux_get_name_from_file"))
    return false;
  // The png rule may lengthen the name past the limit; it is cut there.
  const size_t n = name.size() < static_cast<size_t>(kNameLimit) ? name.size() : kNameLimit - 1;
  // The count is at most 199, which leaves the last byte for the zero. A name of 203 characters is
  // copied up to index 198 and closed at index 199.
  std::memcpy(destination, name.data(), n);
  destination[n] = 0;
  return true;
}

// Shares a texture already loaded under that name (its use count raised, so each material can let
// go of its own), else loads it.
GEN_TEX_NUMBER gen_zbo_aux_load_texture(const char* name, const char* alpha_name) {
  // On a hit the texture record is fetched into a local copy, its count raised and the copy stored
  // back. Without the raised count, the first material to free the shared texture would take it
  // from the others.
  const GEN_TEX_NUMBER found = gen_tex_search(name);
  if (found >= 0) {
    GEN_TEXTURE texture;
    gen_tex_get(found, &texture);
    ++texture.use_count;
    gen_tex_set(found, &texture);
    return found;
  }
  return gen_tex_load(name, name, alpha_name);
}

void free_texture(GEN_TEX_NUMBER* number) {
  // The slot ends as -1 in either case, so freeing it a second time does nothing. Without an
  // initialised GL the number is just dropped.
  if (*number >= 0 && gen_gl_is_inited()) gen_tex_free(*number);
  *number = -1;
}

// Goes through the texture slots of one material; those holding -1 are skipped by free_texture.
void free_material_textures(GEN_ZO2_MATERIAL* m) {
  free_texture(&m->texture);
  free_texture(&m->detail_texture);
  free_texture(&m->second_texture);
  free_texture(&m->further_texture[0]);
  free_texture(&m->further_texture[1]);
  free_texture(&m->env_texture);
  free_texture(&m->shadow_texture);
}

// Drops what was built for drawing the group, the display list and the four arrays, but leaves its
// indices, which gen_mgr_free_material_group releases. The slots go back to "none", so a second
// call is harmless.
void free_face_group_lists(GEN_ZBO_FACE_GROUP* f) {
  if (f->display_list != -1) glDeleteLists(static_cast<GLuint>(f->display_list), 1);
  f->display_list = -1;
  release(f->vertex_list);
  release(f->texcoord_list);
  release(f->normal_list);
  release(f->color_list);
  f->vertex_list = f->texcoord_list = f->normal_list = f->color_list = nullptr;
}

// Releases what a model owns and clears its record, also for a load that stopped halfway. The
// counts are set before their arrays are allocated, so each walk over an array tests the pointer
// first. Models named by references are not touched, as they are table records of their own.
void free_blocks(GEN_ZBO_MODEL* model) {
  for (int32_t fi = 0; model->frames != nullptr && fi < model->num_frames; ++fi) {
    GEN_ZBO_FRAME& frame = model->frames[fi];
    for (int32_t n = 0; frame.nodes != nullptr && n < frame.num_nodes; ++n) release(frame.nodes[n].indices);
    for (int32_t s = 0; frame.space_groups != nullptr && s < frame.num_space_groups; ++s) {
      GEN_ZBO_SPACE_GROUP& sg = frame.space_groups[s];
      for (int32_t g = 0; sg.material_groups != nullptr && g < sg.num_material_groups; ++g)
        gen_mgr_free_material_group(&sg.material_groups[g]);
      release(sg.material_groups);
      release(sg.collision_indices);
      release(sg.occluder_indices);
      release(sg.reference_indices);
    }
    release(frame.nodes);
    release(frame.space_groups);
    release(frame.collision_spheres);
    release(frame.references);
  }
  release(model->frames);
  // The skeleton is still null when the load stopped in the header or the frames.
  if (model->skeletal != nullptr) {
    GEN_ZBO_SKELETAL* s = model->skeletal;
    release(s->bones);
    release(s->weights);
    release(s->skinned_vertices);
    release(s->texture_vertices);
    release(s->matrices);
    release(s->normals);
    release(s);
  }
  // The textures go first, because their numbers are kept in the material array that is released
  // next.
  for (int32_t i = 0; model->materials != nullptr && i < model->num_materials; ++i)
    free_material_textures(&model->materials[i]);
  release(model->materials);
  release(model->references);
  for (int32_t i = 0; model->animation_names != nullptr && i < model->num_animation_names; ++i)
    release(model->animation_names[i].name);
  release(model->animation_names);
  release(model->name);
  // This count is not in the file but is a setting of the record that gen_zbo_load reads before
  // loading. It has to outlive the clearing, or reloading a record would lose its animation names.
  const uint8_t animation_names = model->num_animation_names;
  std::memset(model, 0, sizeof *model);
  model->num_animation_names = animation_names;
}

// -1 stands for no display list; a zeroed group would carry list number 0 instead.
void gen_zbo_init_face_group(GEN_ZBO_FACE_GROUP* f) {
  f->display_list = -1;
  f->vertex_list = f->texcoord_list = f->normal_list = f->color_list = nullptr;
}

// Reads an 11-byte header, then the face groups with their indices, then the vertices they index.
// It returns nothing: a failure shows in the reader's flag, which load_frame tests, and the blocks
// allocated so far stay attached to the group for free_blocks.
void gen_zbo_load_material_group(GEN_ZBO_MATERIAL_GROUP* g, Reader& r, int32_t frame, int32_t number) {
  uint8_t b[11];
  r.read(b, 11, "material group");
  g->properties = b[0];
  g->material = zn_le_u16_get(b + 1);
  g->num_face_groups = zn_le_u16_get(b + 3);
  g->num_encoded_vertices = zn_le_u16_get(b + 5);
  g->first_texture_vertex = zn_le_u32_get(b + 7);
  // 3 bytes is the least a face group takes in the file, 1 for its properties and 2 for its index
  // count. 1000 groups thus need at least 3000 more bytes, or nothing is allocated.
  if (!r.holds(3ull * g->num_face_groups, "face groups")) return;
  g->face_groups = static_cast<GEN_ZBO_FACE_GROUP*>(
      GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_FACE_GROUP) * g->num_face_groups, "zbo face groups"));
  if (g->num_face_groups != 0 && g->face_groups == nullptr) return r.fail("out of memory"), void();
  for (int32_t i = 0; i < g->num_face_groups; ++i) {
    GEN_ZBO_FACE_GROUP* f = &g->face_groups[i];
    gen_zbo_init_face_group(f);
    f->properties = r.u8("face group");
    f->num_indices = r.u16("face group");
    f->file_num_indices = f->num_indices;
    if (r.failed) return;
    const int32_t size = gen_mgr_index_size(f);
    if (size == 0) {
      // Nothing of the group is in the file but its count.
      continue;
    }
    if (!r.holds(2ull * f->num_indices, "face indices")) return;
    f->indices = static_cast<uint16_t*>(GEN_MALLOC_ZEROED(2u * f->num_indices, "zbo face indices"));
    if (f->num_indices != 0 && f->indices == nullptr) return r.fail("out of memory"), void();
    r.u16s(f->indices, f->num_indices, "face indices");
  }
  if (g->num_encoded_vertices != 0) {
    // This is only a message: the vertices are still read, since the blocks that follow are found
    // by reading on from their end.
    if (g->properties & GEN_ZBO_SKINNED)
      gen_error(
          "gen_zbo_load: there cant be encoded vertices in an skeletal animation, file %s frame %i material group %i",
          r.file_name, frame, number);
    // The stride follows from the property bits. With normals and texture coordinates a vertex is
    // 12 + 12 + 8 = 32 bytes, or 8 floats, so 100 vertices take 3200 bytes.
    const uint32_t floats = static_cast<uint32_t>(gen_mgr_vertex_size(g)) / 4;
    const uint64_t bytes = 4ull * floats * g->num_encoded_vertices;
    if (!r.holds(bytes, "encoded vertices")) return;
    g->encoded_vertices = static_cast<float*>(GEN_MALLOC_ZEROED(bytes, "zbo encoded vertices"));
    if (g->encoded_vertices == nullptr) return r.fail("out of memory"), void();
    r.floats(g->encoded_vertices, static_cast<int32_t>(floats * g->num_encoded_vertices), "encoded vertices");
  }
}

// Returns false when the load must stop (the reader failed or the file is refused).
bool load_frame(GEN_ZBO_FRAME* frame, Reader& r, int32_t number) {
  // Five 16-bit counts. They are stored before the blocks they describe are read, and free_blocks
  // relies on them to walk whatever was allocated.
  uint8_t b[10];
  r.read(b, 10, "frame header");
  frame->num_nodes = zn_le_u16_get(b);
  frame->num_space_groups = zn_le_u16_get(b + 2);
  frame->num_collision_spheres = zn_le_u16_get(b + 4);
  frame->num_occluders = zn_le_u16_get(b + 6);
  frame->num_references = zn_le_u16_get(b + 8);
  if (r.failed) return false;

  // 46 bytes is the fixed part of a node; its index list comes on top and is read right after it.
  if (!r.holds(46ull * frame->num_nodes, "nodes")) return false;
  frame->nodes = static_cast<GEN_ZBO_NODE*>(GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_NODE) * frame->num_nodes, "zbo nodes"));
  if (frame->num_nodes != 0 && frame->nodes == nullptr) return r.fail("out of memory");
  for (int32_t i = 0; i < frame->num_nodes; ++i) {
    GEN_ZBO_NODE* node = &frame->nodes[i];
    uint8_t n[46];
    r.read(n, 46, "node");
    node->flags = n[0];
    for (int32_t k = 0; k < 3; ++k) {
      // The minimum corner lies at bytes 1 to 12 and the maximum at 13 to 24. Bytes 25 to 44 are
      // read but not kept.
      node->box_min[k] = zn_le_f32_get(n + 1 + 4 * k);
      node->box_max[k] = zn_le_f32_get(n + 13 + 4 * k);
    }
    // The count is a single byte, so a node's list has at most 255 entries and takes at most 510
    // bytes.
    node->num_indices = n[45];
    if (r.failed) return false;
    node->indices = static_cast<uint16_t*>(GEN_MALLOC_ZEROED(2u * node->num_indices, "zbo node indices"));
    r.u16s(node->indices, node->num_indices, "node indices");
  }
  if (r.failed) return false;

  if (!r.holds(8ull * frame->num_space_groups, "space groups")) return false;
  frame->space_groups = static_cast<GEN_ZBO_SPACE_GROUP*>(
      GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_SPACE_GROUP) * frame->num_space_groups, "zbo space groups"));
  if (frame->num_space_groups != 0 && frame->space_groups == nullptr) return r.fail("out of memory");
  for (int32_t i = 0; i < frame->num_space_groups; ++i) {
    GEN_ZBO_SPACE_GROUP* sg = &frame->space_groups[i];
    uint8_t s[8];
    r.read(s, 8, "space group");
    sg->num_material_groups = zn_le_u16_get(s);
    sg->num_collision_indices = zn_le_u16_get(s + 2);
    sg->num_occluder_indices = zn_le_u16_get(s + 4);
    sg->num_reference_indices = zn_le_u16_get(s + 6);
    // Each space group is followed directly by its own material groups and index lists, so this
    // can only be checked here and not once for the whole frame.
    if (!r.holds(11ull * sg->num_material_groups, "material groups")) return false;
    sg->material_groups = static_cast<GEN_ZBO_MATERIAL_GROUP*>(
        GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_MATERIAL_GROUP) * sg->num_material_groups, "zbo material groups"));
    if (sg->num_material_groups != 0 && sg->material_groups == nullptr) return r.fail("out of memory");
    // Stops at the first group that failed; the later ones stay zeroed, which free_blocks can
    // handle.
    for (int32_t g = 0; g < sg->num_material_groups && !r.failed; ++g)
      gen_zbo_load_material_group(&sg->material_groups[g], r, number, g);
    // The three lists follow each other in the file, so their sizes are checked as one sum before
    // they are allocated. Counts of 10, 0 and 5 need 30 bytes.
    if (!r.holds(2ull * (sg->num_collision_indices + sg->num_occluder_indices + sg->num_reference_indices),
                 "space-group indices"))
      return false;
    sg->collision_indices = static_cast<uint16_t*>(GEN_MALLOC_ZEROED(2u * sg->num_collision_indices, "zbo index list"));
    sg->occluder_indices = static_cast<uint16_t*>(GEN_MALLOC_ZEROED(2u * sg->num_occluder_indices, "zbo index list"));
    sg->reference_indices = static_cast<uint16_t*>(GEN_MALLOC_ZEROED(2u * sg->num_reference_indices, "zbo index list"));
    r.u16s(sg->collision_indices, sg->num_collision_indices, "space-group indices");
    r.u16s(sg->occluder_indices, sg->num_occluder_indices, "space-group indices");
    r.u16s(sg->reference_indices, sg->num_reference_indices, "space-group indices");
  }
  if (r.failed) return false;

  // A collision sphere is four floats, 16 bytes.
  if (!r.holds(16ull * frame->num_collision_spheres, "collision block")) return false;
  frame->collision_spheres =
      static_cast<float*>(GEN_MALLOC_ZEROED(16u * frame->num_collision_spheres, "zbo collision block"));
  r.floats(frame->collision_spheres, 4 * frame->num_collision_spheres, "collision block");
  if (r.failed) return false;
  // A single frame with occluders refuses the whole model.
  if (frame->num_occluders != 0) {
    gen_error("gen_zbo_load: occluders not supported yet -> %s. HINT: dont export a ZBO with occluders.", r.file_name);
    return false;
  }

  // 66 bytes are a 2-byte reference number and a matrix of 16 floats. The number points into the
  // model's reference list, and check_numbers tests it later.
  if (!r.holds(66ull * frame->num_references, "frame references")) return false;
  frame->references = static_cast<GEN_ZBO_FRAME_REFERENCE*>(
      GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_FRAME_REFERENCE) * frame->num_references, "zbo frame references"));
  for (int32_t i = 0; i < frame->num_references && !r.failed; ++i) {
    frame->references[i].reference = r.u16("frame reference");
    r.floats(frame->references[i].matrix, 16, "frame reference");
  }
  return !r.failed;
}

// The skeleton record is allocated for models without bones too, since check_numbers follows the
// pointer without a test. In that case its counts are zero and its arrays stay null.
bool load_skeletal(GEN_ZBO_MODEL* m, Reader& r) {
  m->skeletal = static_cast<GEN_ZBO_SKELETAL*>(GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_SKELETAL), "zbo skeletal"));
  if (m->skeletal == nullptr) return r.fail("out of memory");
  GEN_ZBO_SKELETAL* s = m->skeletal;
  uint8_t b[10];
  r.read(b, 10, "skeletal header");
  s->num_bones = zn_le_u16_get(b);
  s->num_frames = zn_le_u16_get(b + 2);
  s->num_weights = zn_le_u16_get(b + 4);
  s->num_skinned_vertices = zn_le_u16_get(b + 6);
  s->num_texture_vertices = zn_le_u16_get(b + 8);
  if (r.failed) return false;
  if (s->num_bones == 0) {
    // Nothing of the skeleton follows; the counts mean nothing without bones.
    s->num_frames = s->num_weights = s->num_skinned_vertices = s->num_texture_vertices = 0;
    return true;
  }
  if (s->num_frames == 0) {
    gen_error("gen_zbo_load: bones without skeletal frames in file %s", r.file_name);
    return false;
  }
  // In file order: 2 bytes per bone, 22 per weight, 12 per texture vertex and 12 floats per bone
  // and frame. 20 bones over 30 frames need 48 x 600 = 28800 bytes for the matrices alone.
  if (!r.holds(2ull * s->num_bones + 22ull * s->num_weights + 12ull * s->num_texture_vertices +
                   48ull * s->num_frames * s->num_bones,
               "skeletal block"))
    return false;
  s->bones = static_cast<uint16_t*>(GEN_MALLOC_ZEROED(2u * s->num_bones, "zbo bones"));
  r.u16s(s->bones, s->num_bones, "bones");
  // One weight more than the file holds, as an end mark for the comparison with the next weight
  // below.
  s->weights =
      static_cast<GEN_ZBO_WEIGHT*>(GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_WEIGHT) * (s->num_weights + 1u), "zbo weights"));
  if (s->weights == nullptr) return r.fail("out of memory");
  for (int32_t i = 0; i < s->num_weights; ++i) {
    uint8_t w[22];
    r.read(w, 22, "vertex weights");
    GEN_ZBO_WEIGHT& weight = s->weights[i];
    weight.vertex = zn_le_u32_get(w);
    weight.bone = zn_le_u16_get(w + 4);
    weight.x = zn_le_f32_get(w + 6);
    weight.y = zn_le_f32_get(w + 10);
    weight.z = zn_le_f32_get(w + 14);
    weight.w = zn_le_f32_get(w + 18);
  }
  // The end mark matches no weight that check_numbers accepts, so the last real weight is not
  // joined to it. Weights for vertices 5, 5, 7 get the flags 1, 0, 0. The flag looks just one
  // entry ahead, so it links weights of a vertex only where they are neighbours.
  s->weights[s->num_weights].vertex = 0xFFFFFFFFu;
  for (int32_t i = 0; i < s->num_weights; ++i)
    s->weights[i].next_same_vertex = s->weights[i + 1].vertex == s->weights[i].vertex ? 1 : 0;
  // Four floats per vertex that are not in the file; the array is zeroed here and not filled by
  // the loader.
  s->skinned_vertices = static_cast<float*>(GEN_MALLOC_ZEROED(16u * s->num_skinned_vertices, "zbo skinned vertices"));
  s->texture_vertices = static_cast<GEN_ZBO_TEXTURE_VERTEX*>(
      GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_TEXTURE_VERTEX) * s->num_texture_vertices, "zbo texture vertices"));
  for (int32_t i = 0; i < s->num_texture_vertices && !r.failed; ++i) {
    s->texture_vertices[i].vertex = r.u32("texture vertices");
    s->texture_vertices[i].u = r.f32("texture vertices");
    s->texture_vertices[i].v = r.f32("texture vertices");
  }
  gen_mem_heap_check("AFTER 1");
  const uint32_t floats = 12u * s->num_frames * s->num_bones;
  s->matrices = static_cast<float*>(GEN_MALLOC_ZEROED(4ull * floats, "zbo bone matrices"));
  if (s->matrices == nullptr) return r.fail("out of memory");
  r.floats(s->matrices, static_cast<int32_t>(floats), "bone matrices");
  gen_mem_heap_check("AFTER 2");
  return !r.failed;
}

bool load_materials(GEN_ZBO_MODEL* m, Reader& r, const char* file_name) {
  // When the model's own name is too long, the loading goes on without textures. The entries are
  // still read, because the reader has to get past them to reach the references.
  bool names_usable = true;
  std::string folder_text;
  if (std::strlen(file_name) >= static_cast<size_t>(kNameLimit)) {
    gen_error("gen_zbo_load: name too long for texture_filename in file %s -> %s", file_name, file_name);
    names_usable = false;
  } else {
    folder_text = gen_model_folder(file_name);
  }
  const char* folder = folder_text.c_str();
  if (m->num_materials == 0) return true;
  m->materials =
      static_cast<GEN_ZO2_MATERIAL*>(GEN_MALLOC_ZEROED(sizeof(GEN_ZO2_MATERIAL) * m->num_materials, "zbo materials"));
  if (m->materials == nullptr) return r.fail("out of memory");
  // Every slot starts as "no texture" and the matrix as the identity: a zeroed record would name
  // texture 0, which gen_zbo_free would then release, and would squash the texture to one point.
  for (int32_t i = 0; i < m->num_materials; ++i) {
    GEN_ZO2_MATERIAL& mat = m->materials[i];
    gen_model_material_no_textures(&mat);
    mat.texture_matrix[0] = mat.texture_matrix[3] = 1;
  }
  // This is a second loop because it can stop at a failed read. By then the first loop has
  // prepared the whole array, so free_blocks finds valid slots in the materials not yet reached
  // too.
  for (int32_t i = 0; i < m->num_materials; ++i) {
    GEN_ZO2_MATERIAL& mat = m->materials[i];
    uint8_t b[GEN_MODEL_MATERIAL_HEAD_SIZE];
    r.read(b, sizeof b, "material");
    gen_model_material_head(b, &mat);

    char texture[kNameLimit] = "", opacity[kNameLimit] = "", detail[kNameLimit] = "",
         detail_opacity[kNameLimit] = "", bump[kNameLimit] = "", env[kNameLimit] = "";
    // An entry yields a name only when the model's own name leaves room for it.
    auto entry = [&](float* amount, char* name) {
      *amount = r.f32("material map");
      // The read stands left of the && so that the entry is consumed even when its name may not be
      // used.
      const bool present = gen_zbo_aux_get_name_from_file(name, folder, r, true) && names_usable;
      if (!present) name[0] = 0;
      return present;
    };
    // The texture and opacity names are both read before a texture is loaded, since one load call
    // takes the two together.
    entry(&mat.texture_amount, texture);
    gen_mem_heap_check("AFTER TEXTURE MAP");
    const bool has_opacity = entry(&mat.opacity_amount, opacity);
    if (r.failed) return false;
    mat.has_opacity_map = 0;
    if (has_opacity) {
      // An opacity map without a texture is reported but still used, as image and alpha at once.
      // The opacity flag stays 0 in this case.
      if (texture[0] == 0) {
        gen_error("gen_zbo_load: there should be a diffuse map (texture) when there's an opacity map in filename %s",
                  file_name);
        mat.texture = gen_zbo_aux_load_texture(opacity, opacity);
      } else {
        mat.texture = gen_zbo_aux_load_texture(texture, opacity);
        mat.has_opacity_map = 1;
      }
    } else if (texture[0] != 0) {
      mat.texture = gen_zbo_aux_load_texture(texture, nullptr);
    }
    gen_mem_heap_check("AFTER OPACITY MAP");
    const bool has_detail = entry(&mat.detail_amount, detail);
    gen_mem_heap_check("AFTER DETAIL MAP");
    // The detail opacity entry carries an amount of its own, which is read to get past it and then
    // dropped.
    float unused_amount = 0;
    const bool has_detail_opacity = entry(&unused_amount, detail_opacity);
    if (r.failed) return false;
    if (has_detail) {
      mat.detail_has_opacity_map = 0;
      if (has_detail_opacity) {
        if (detail[0] == 0)
          gen_error(
              "gen_zbo_load: there should be a detail texture map when there's a detail opacity map in filename %s",
              file_name);
        mat.detail_texture = gen_zbo_aux_load_texture(detail, detail_opacity);
        mat.detail_has_opacity_map = 1;
      } else {
        mat.detail_texture = gen_zbo_aux_load_texture(detail, nullptr);
      }
    }
    // Only the amount of the bump map is kept; its name is read to move on, and no texture is
    // loaded for it.
    entry(&mat.bump_amount, bump);
    if (entry(&mat.env_amount, env)) mat.env_texture = gen_zbo_aux_load_texture(env, nullptr);
    if (r.failed) return false;
  }
  gen_mem_heap_check("AFTER 3");
  return true;
}

// The comparison ignores case because names from reference entries are in lower case, while the
// outermost name is spelled as the caller gave it.
bool being_loaded(const char* name) {
  for (int32_t i = 0; i < load_depth; ++i)
    if (gen_str_equal_no_case(loading_names[i], name)) return true;
  return false;
}

// Turns a record pointer into its number, which stays valid when the table moves. False means the
// record lies outside the table, so growing the table does not move it.
bool record_index_of(const GEN_ZBO_MODEL* model, int32_t* index) {
  if (gen_zbos == nullptr || model < gen_zbos || model >= gen_zbos + gen_zbos_count) return false;
  *index = static_cast<int32_t>(model - gen_zbos);
  return true;
}

// The model a reference names: the loaded one of that name, else a new record loaded from it; -1
// when it cannot be had (reported).
int32_t gen_zbo_aux_load_reference(const char* name, const char* file_name) {
  // This has to come before the search, which skips records still loading. If a names b and b
  // names a, the second a would otherwise look unknown and be loaded again.
  if (being_loaded(name)) {
    gen_error("gen_zbo_load: %s refers to itself through %s", file_name, name);
    return -1;
  }
  int32_t number = gen_zbo_search(name);
  if (number >= 0) return number;
  // Keeps the load within loading_names. The outermost file reads its references at depth 1; at
  // depth 16 a reference not yet loaded is refused. Models already in the table were found above
  // and need no further depth.
  if (load_depth >= kMaxLoadDepth) {
    gen_error("gen_zbo_load: references nested too deep at %s in file %s", name, file_name);
    return -1;
  }
  number = gen_zbo_create();
  if (number < 0) return -1;
  gen_zbo_load(&gen_zbos[number], name);
  // gen_zbo_load returns nothing, so its success is read from the record. It is looked up by
  // number again, because loads nested in it may have moved the table.
  if (gen_zbos[number].in_use != kInUse) {
    gen_error("gen_zbo_load: reference %s of file %s could not be loaded", name, file_name);
    return -1;
  }
  return number;
}

// Nested loads may grow the table, so the outer model is kept by number, never by pointer.
bool load_references(GEN_ZBO_MODEL* m, Reader& r, const char* file_name) {
  const std::string folder_text =
      std::strlen(file_name) < static_cast<size_t>(kNameLimit) ? gen_model_folder(file_name) : std::string();
  const char* folder = folder_text.c_str();
  if (m->num_references == 0) return true;
  m->references = static_cast<uint16_t*>(GEN_MALLOC_ZEROED(2u * m->num_references, "zbo references"));
  if (m->references == nullptr) return r.fail("out of memory");
  // 0xFFFF marks a reference without a model, since 0 is a valid record number. Entries that hold
  // no name keep this mark.
  for (int32_t i = 0; i < m->num_references; ++i) m->references[i] = 0xFFFF;
  for (int32_t i = 0; i < m->num_references; ++i) {
    char name[kNameLimit] = "";
    const bool present = gen_zbo_aux_get_name_from_file(name, folder, r, false);
    if (r.failed) return false;
    if (!present) continue;
    const int32_t number = gen_zbo_aux_load_reference(name, file_name);
    // One reference that cannot be had refuses the whole model. Those loaded before it stay in the
    // table as models of their own.
    if (number < 0) return false;
    m->references[i] = static_cast<uint16_t>(number);
  }
  return true;
}

// Every number the drawing follows must lie inside its array.
bool check_numbers(const GEN_ZBO_MODEL* m, const char* file_name) {
  // Needs the skeleton record, so load_skeletal has to have succeeded before this is called.
  const GEN_ZBO_SKELETAL* s = m->skeletal;
  const uint32_t texture_vertices = s->num_bones != 0 ? s->num_texture_vertices : 0;
  auto refuse = [&](const char* what) {
    gen_error("gen_zbo_load: %s out of range in file %s", what, file_name);
    return false;
  };
  for (int32_t fi = 0; fi < m->num_frames; ++fi) {
    const GEN_ZBO_FRAME& frame = m->frames[fi];
    for (int32_t n = 0; n < frame.num_nodes; ++n) {
      const GEN_ZBO_NODE& node = frame.nodes[n];
      for (int32_t k = 0; k < node.num_indices; ++k) {
        // With bit 0 set the indices name child nodes, otherwise space groups. A child must have a
        // lower number than its parent, so node 3 may name 0 to 2 and node 0 none. This rules out
        // cycles, and a walk down the tree has to end.
        if (node.flags & 1) {
          if (node.indices[k] >= n) return refuse("child node");
        } else if (node.indices[k] >= frame.num_space_groups) {
          return refuse("space group");
        }
      }
    }
    for (int32_t sgi = 0; sgi < frame.num_space_groups; ++sgi) {
      const GEN_ZBO_SPACE_GROUP& sg = frame.space_groups[sgi];
      for (int32_t g = 0; g < sg.num_material_groups; ++g) {
        const GEN_ZBO_MATERIAL_GROUP& mg = sg.material_groups[g];
        if (mg.material > m->num_materials) return refuse("material");
        for (int32_t f = 0; f < mg.num_face_groups; ++f) {
          const GEN_ZBO_FACE_GROUP& fg = mg.face_groups[f];
          // Groups that are not indexed keep their count but have no array to check.
          if (fg.indices == nullptr) continue;
          for (int32_t k = 0; k < fg.num_indices; ++k) {
            if (mg.properties & GEN_ZBO_SKINNED) {
              // The sum is taken in 64 bits because the first texture vertex is a full 32-bit
              // number from the file. With 0xFFFFFFFF and index 1, a 32-bit sum would wrap to 0
              // and pass.
              if (static_cast<uint64_t>(fg.indices[k]) + mg.first_texture_vertex >= texture_vertices)
                return refuse("texture vertex");
            } else if (fg.indices[k] >= mg.num_encoded_vertices) {
              return refuse("encoded vertex");
            }
          }
        }
      }
    }
    for (int32_t k = 0; k < frame.num_references; ++k)
      if (frame.references[k].reference >= m->num_references) return refuse("frame reference");
  }
  // A weight ties a skinned vertex to a bone, so both of its numbers are checked.
  for (int32_t i = 0; i < s->num_weights; ++i)
    if (s->weights[i].vertex >= s->num_skinned_vertices || s->weights[i].bone >= s->num_bones)
      return refuse("vertex weight");
  for (int32_t i = 0; i < static_cast<int32_t>(texture_vertices); ++i)
    if (s->texture_vertices[i].vertex >= s->num_skinned_vertices) return refuse("skinned vertex");
  return true;
}

// Reads the file in its fixed order and stops at the first failure. What was allocated until then
// stays in the model, and the caller has to release it with free_blocks.
bool load_body(GEN_ZBO_MODEL* m, Reader& r, const char* file_name) {
  uint8_t h[10];
  r.read(h, 10, "header");
  if (r.failed) return false;
  m->version = zn_le_u16_get(h);
  m->properties = zn_le_u16_get(h + 2);
  m->num_frames = zn_le_u16_get(h + 4);
  m->num_materials = h[6];
  m->reserved = h[7];
  m->num_references = zn_le_u16_get(h + 8);
  // Checked before anything is allocated, as the layout read below belongs to this one version.
  if (m->version != GEN_ZBO_VERSION) {
    gen_model_wrong_version("gen_zbo_load", "ZBO", m->version, file_name, GEN_ZBO_VERSION);
    return false;
  }
  if (m->num_frames == 0) {
    gen_error("gen_zbo_load: there should be at least 1 frame in %s", file_name);
    return false;
  }
  // 10 bytes is the size of a frame's header, the least a frame can take.
  if (!r.holds(10ull * m->num_frames, "frames")) return false;
  m->frames = static_cast<GEN_ZBO_FRAME*>(GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_FRAME) * m->num_frames, "zbo frames"));
  if (m->frames == nullptr) return r.fail("out of memory");
  for (int32_t i = 0; i < m->num_frames; ++i)
    if (!load_frame(&m->frames[i], r, i)) return false;
  if (!load_skeletal(m, r)) return false;
  // Done before the materials and references, so a file with bad numbers is refused before it
  // loads textures or pulls other models into the table.
  if (!check_numbers(m, file_name)) return false;
  if (!load_materials(m, r, file_name)) return false;
  if (!load_references(m, r, file_name)) return false;
  // The count comes from the record given to gen_zbo_load, not from the file. With 0 the loader
  // ends after the references and does not look for names.
  if (m->num_animation_names != 0) {
    m->animation_names = static_cast<GEN_ZBO_ANIMATION_NAME*>(
        GEN_MALLOC_ZEROED(sizeof(GEN_ZBO_ANIMATION_NAME) * m->num_animation_names, "zbo animation names"));
    for (int32_t i = 0; i < m->num_animation_names && !r.failed; ++i) {
      // A float and a name per entry. The name is taken with an empty folder, and stays null when
      // the entry holds none.
      m->animation_names[i].value = r.f32("animation names");
      char name[kNameLimit] = "";
      if (gen_zbo_aux_get_name_from_file(name, "", r, false))
        m->animation_names[i].name = copy_text(name, "zbo animation name");
    }
    if (r.failed) return false;
  }
  return true;
}

}  // namespace

// Starts with an empty table. A second call without gen_zbo_deinit in between is refused, as it
// would lose the table and the models in it.
void gen_zbo_init() {
  if (zbo_inited) {
    gen_error("gen_zbo_init: already inited");
    return;
  }
  gen_zbos = nullptr;
  gen_zbos_count = 0;
  load_depth = 0;
  gen_zbo_draw_reset();
  zbo_inited = true;
}

// The models go first: gen_zbo_free still calls gen_zbo_rvertex_forget for them, so that part is
// shut down only afterwards.
void gen_zbo_deinit() {
  if (!zbo_inited) return;
  gen_zbo_free_all();
  gen_zbo_draw_deinit();
  gen_zbo_rvertex_deinit();
  zbo_inited = false;
}

bool gen_zbo_is_inited() { return zbo_inited; }

// Returns the number of a free record, or -1. The record is not marked as taken, so a second call
// before it is loaded gives the same number. The call may move the table, after which pointers
// into it are no longer valid.
int32_t gen_zbo_create() {
  if (!zbo_inited) {
    gen_error("gen_zbo_create: zbo system is not inited");
    return -1;
  }
  for (int32_t i = 0; i < gen_zbos_count; ++i)
    if (gen_zbos[i].in_use == kFree) return i;
  // The old count is kept before the call, which is handed the count's address; it is the number
  // of the first new record.
  const int32_t first = gen_zbos_count;
  void* grown = GEN_REALLOC(gen_zbos, &gen_zbos_count, gen_zbos_count + kGrowth, sizeof(GEN_ZBO_MODEL), "gen_zbos");
  if (grown == nullptr) return -1;
  gen_zbos = static_cast<GEN_ZBO_MODEL*>(grown);
  return first;
}

// Compares exactly, including case, with the name the model was loaded under. Records that are
// free or still loading are not found.
int32_t gen_zbo_search(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < gen_zbos_count; ++i)
    if (gen_zbos[i].in_use == kInUse && gen_zbos[i].name != nullptr && std::strcmp(gen_zbos[i].name, name) == 0)
      return i;
  return -1;
}

// Loads a file into a record, replacing what it held. Nothing is returned: on success in_use is 1,
// while after a file that cannot be opened or is refused the record is free. To have animation
// names read, the caller sets num_animation_names beforehand.
void gen_zbo_load(GEN_ZBO_MODEL* model, const char* file_name) {
  if (file_name == nullptr) file_name = "";
  if (!zbo_inited) {
    gen_error("gen_zbo_load: zbo system is not inited -> %s", file_name);
    return;
  }
  if (model == nullptr) {
    gen_error("gen_zbo_load: not a valid pointer for loading -> %s", file_name);
    return;
  }
  if (model->in_use != kFree) gen_zbo_free(model);
  Reader reader;
  if (!reader.open(file_name, "gen_zbo_load")) {
    gen_error("gen_zbo_load: cant load file %s. HINT: make sure it actually exists in the directory.", file_name);
    return;
  }
  reader.file_name = file_name;

  // The number is noted while the pointer is still good; references loaded inside load_body may
  // grow the table and move the record.
  int32_t index = -1;
  const bool in_table = record_index_of(model, &index);
  // The model is built outside the table, so a move of the table cannot pull it from under the
  // loaders.
  GEN_ZBO_MODEL m;
  std::memset(&m, 0, sizeof m);
  m.num_animation_names = model->num_animation_names;
  model->in_use = kLoading;  // keeps nested loads off this record
  loading_names[load_depth++] = file_name;
  const bool ok = load_body(&m, reader, file_name);
  --load_depth;
  zn_io_fclose(reader.file);
  // The old pointer may now lead into the former table, so it is taken anew from the number.
  if (in_table) model = &gen_zbos[index];
  if (!ok) {
    // Only the local model is cleared here. The record itself keeps its num_animation_names, so
    // the load can be tried again.
    free_blocks(&m);
    model->in_use = kFree;
    return;
  }
  // The name is kept as given, since gen_zbo_search compares with it when a later reference asks
  // for the same file.
  m.name = copy_text(file_name, "zbo model name");
  m.in_use = kInUse;
  *model = m;
  gen_mem_heap_check("AFTER ZBO LOADING");
}

// Empties the record but leaves it in the table for reuse. gen_zbo_rvertex_forget comes first,
// while the model's blocks still exist.
void gen_zbo_free(GEN_ZBO_MODEL* model) {
  if (model == nullptr || model->in_use == kFree) return;
  gen_zbo_rvertex_forget(model);
  free_blocks(model);
}

// The records are emptied before the table is released, because it holds the only pointers to
// their blocks.
void gen_zbo_free_all() {
  for (int32_t i = 0; i < gen_zbos_count; ++i) gen_zbo_free(&gen_zbos[i]);
  release(gen_zbos);
  gen_zbos = nullptr;
  gen_zbos_count = 0;
}

// Size of one index in bytes, or 0 for a group without the index flag; the loader then reads no
// indices for it.
int32_t gen_mgr_index_size(const GEN_ZBO_FACE_GROUP* face_group) {
  if (face_group->properties & GEN_ZBO_INDEXED) return 2;
  gen_error("non index vertices not supported yet in zbo");
  return 0;
}

// Bytes per vertex: 12 as the base, plus 12 for normals, 8 for texture coordinates and 12 for
// colours. With all three it is 44, or 11 floats.
int32_t gen_mgr_vertex_size(const GEN_ZBO_MATERIAL_GROUP* group) {
  int32_t size = 12;
  if (group->properties & GEN_ZBO_NORMALS) size += 12;
  if (group->properties & GEN_ZBO_TEXTURE_COORDINATES) size += 8;
  if (group->properties & GEN_ZBO_COLOURS) size += 12;
  return size;
}

// Releases what the group owns, not the group itself, which lies in its space group's array. The
// pointers are set to null, so a second call finds nothing to do although the counts remain.
void gen_mgr_free_material_group(GEN_ZBO_MATERIAL_GROUP* group) {
  for (int32_t i = 0; group->face_groups != nullptr && i < group->num_face_groups; ++i) {
    free_face_group_lists(&group->face_groups[i]);
    release(group->face_groups[i].indices);
    group->face_groups[i].indices = nullptr;
  }
  release(group->face_groups);
  group->face_groups = nullptr;
  release(group->encoded_vertices);
  group->encoded_vertices = nullptr;
}

// Exchanges the second and third float of each encoded vertex in place, scaling them on the way.
// With factors 1 and -1, the values 1, 2, 3 become 1, 3, -2. The change adds up: a second call
// works on the result of the first.
void gen_mgr_swap_texture_coordinates(GEN_ZBO_MATERIAL_GROUP* group, float factor1, float factor2) {
  if (group == nullptr || group->encoded_vertices == nullptr) return;
  const int32_t stride = gen_mgr_vertex_size(group) / 4;
  for (int32_t i = 0; i < group->num_encoded_vertices; ++i) {
    float* v = group->encoded_vertices + i * stride;
    // The second value is saved because the next line overwrites it.
    const float second = v[1];
    v[1] = v[2] * factor1;
    v[2] = second * factor2;
  }
}
