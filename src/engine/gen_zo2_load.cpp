// The ZO2 reader, the model store and the name rules of references and objects.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gen_info.h"
#include "zn_le.h"
#include "gen_mem.h"
#include "gen_str.h"
#include "gen_tex.h"
#include "gen_zo2.h"
#include "gen_model_file.h"
#include "zn_io.h"
#include "zn_mem.h"

// Reads ZO2 files into model records, keeps a growing store of them and turns names into drawing
// rules. gen_zo2_load runs the block loaders in file order, since each starts where the previous
// one stopped and takes its counts from the header. Loaders return the bytes they used, while
// trouble is signalled through the shared reader's failed flag; a failed load frees all it had
// built. After the last block the numbers are checked against each other, and only then are names
// parsed into flags and distance ranges. The single shared reader means one load at a time.
GEN_ZO2_MODEL* gen_zo2s = nullptr;
// Counts slots, not loaded models; in_use tells which slots are taken.
int32_t gen_zo2s_count = 0;

namespace {

const char kDashes[] = "------------------------------------------------------------\n";
constexpr int32_t kStoreGrowth = 50;
constexpr size_t kNameLimit = 200;

// Shared by all the block loaders, opened by gen_zo2_load and reset when it ends.
GEN_MODEL_READER reader;

void f32_array_get(const uint8_t* p, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = zn_le_f32_get(p + 4 * i);
}

// The alignment is a pushed setting, so it must be popped straight after the allocation or later
// blocks would get it too.
void* alloc_aligned(size_t size, const char* label) {
  zn_mem_align_push(16);
  void* block = GEN_MALLOC(size, label);
  zn_mem_align_pop();
  return block;
}

void log_offset(uint32_t count) {
  gen_history("\n****************************\n");
  gen_history("offset %i   0x%x", static_cast<int32_t>(count), count);
  gen_history("\n****************************\n\n");
}

// Fields are picked out by byte offset because the file packs them without padding: the 32-bit
// data_block_size starts at byte 18, which a plain struct would not match. The last field ends at
// byte 70.
void header_parse(GEN_ZO2_HEADER* h, const uint8_t* b) {
  std::memcpy(h->raw, b, GEN_ZO2_HEADER_SIZE);
  h->version = zn_le_u16_get(b + 0);
  h->properties = zn_le_u16_get(b + 2);
  h->num_materials = b[4];
  h->num_animation_names = b[5];
  h->num_collision_spheres = zn_le_u16_get(b + 6);
  h->num_references = zn_le_u16_get(b + 8);
  h->num_external_references = zn_le_u16_get(b + 10);
  h->num_internal_references = zn_le_u16_get(b + 12);
  h->num_reference_matrices = zn_le_u16_get(b + 14);
  h->text_block_size = zn_le_u16_get(b + 16);
  h->data_block_size = zn_le_u32_get(b + 18);
  h->skeletal_block_size = zn_le_u32_get(b + 22);
  f32_array_get(b + 26, h->bbox_min, 3);
  f32_array_get(b + 38, h->bbox_max, 3);
  h->global_radius = zn_le_f32_get(b + 50);
  f32_array_get(b + 54, h->sphere, 4);
}

// Must run first, as the later loaders take their counts and sizes from model->header. A zero
// return comes with a failure, which the caller detects through reader.failed.
uint32_t gen_zo2_load_header(GEN_ZO2_MODEL* model) {
  uint8_t bytes[GEN_ZO2_HEADER_SIZE];
  if (!reader.read(bytes, sizeof bytes)) return 0;
  GEN_ZO2_HEADER* h = &model->header;
  header_parse(h, bytes);
  // One layout is understood, so another version stops the load before any count is used.
  if (h->version != GEN_ZO2_VERSION) {
    gen_model_wrong_version("gen_zo2_load", "ZO2", h->version, reader.name, GEN_ZO2_VERSION);
    reader.failed = true;
    return 0;
  }
  // The face group arrays are addressed separately when drawn, so a file with interleaved vertices
  // is refused.
  if (h->properties & GEN_ZO2_INTERLEAVED) {
    gen_error("gen_zo2_load: interleaved vertices not supported yet... file %s", reader.name);
    reader.failed = true;
    return 0;
  }
  gen_history("%s", kDashes);
  gen_history("reading %s\n", reader.name);
  gen_history("version 0x%x properties %i\n", h->version, h->properties);
  gen_history("num_materials %i\n", h->num_materials);
  gen_history("num_animation_names %i\n", h->num_animation_names);
  gen_history("num_collision_spheres %i\n", h->num_collision_spheres);
  gen_history("num_references %i\n", h->num_references);
  gen_history("num_external_references %i\n", h->num_external_references);
  gen_history("num_internal_references %i\n", h->num_internal_references);
  gen_history("num_reference_matrices %i\n", h->num_reference_matrices);
  gen_history("text_block_size %i\n", h->text_block_size);
  gen_history("data_block_size %i\n", static_cast<int32_t>(h->data_block_size));
  gen_history("skeletal_block_size %i\n", static_cast<int32_t>(h->skeletal_block_size));
  gen_history("bounding box:min x %f y %f z %f\n", h->bbox_min[0], h->bbox_min[1], h->bbox_min[2]);
  gen_history("             max x %f y %f z %f\n", h->bbox_max[0], h->bbox_max[1], h->bbox_max[2]);
  gen_history("         global radius %f\n", h->global_radius);
  gen_history("         sphere ( %f , %f , %f ) radius %f\n", h->sphere[0], h->sphere[1], h->sphere[2], h->sphere[3]);
  gen_history("%s", kDashes);
  return GEN_ZO2_HEADER_SIZE;
}

// Each record takes 7 bytes: one for properties, then three 16-bit numbers for object, matrix and
// name offset. They are checked later by check_model, since the tables they point into are not
// read yet.
uint32_t gen_zo2_load_references(GEN_ZO2_MODEL* model) {
  gen_history("Loading REFERENCES...\n");
  gen_history("%s", kDashes);
  const uint32_t n = model->header.num_references;
  // The room for all records is asked about before memory is taken, so a wrong count does not lead
  // to a large allocation.
  if (n == 0 || !reader.has(7ull * n)) return 0;
  model->references =
      static_cast<GEN_ZO2_REFERENCE*>(GEN_MALLOC_ZEROED(n * sizeof(GEN_ZO2_REFERENCE), "zo2 references"));
  GEN_ASSERT_AS(model->references != NULL, "model->references!=NULL");
  if (model->references == nullptr) return reader.refuse("no memory for the references"), 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b[7];
    if (!reader.read(b, 7)) return 0;
    GEN_ZO2_REFERENCE& r = model->references[i];
    r.properties = b[0];
    r.internal_reference = zn_le_u16_get(b + 1);
    r.matrix = zn_le_u16_get(b + 3);
    r.name_offset = zn_le_u16_get(b + 5);
    // Defaults the file does not supply. Zone -1 means no zone, which the drawing code never culls
    // by visibility; the collision type may be changed by the name.
    r.collision_type = 1;
    r.zone = -1;
  }
  return 7 * n;
}

// A record is 68 bytes: sixteen floats and the largest scale. An empty table is no failure here,
// but check_model then refuses a model that has references.
uint32_t gen_zo2_load_reference_matrices(GEN_ZO2_MODEL* model) {
  gen_history("Loading REFERENCE MATRICES...\n");
  gen_history("%s", kDashes);
  const uint32_t n = model->header.num_reference_matrices;
  if (n > 0 && reader.has(68ull * n)) {
    model->reference_matrices = static_cast<GEN_ZO2_REFERENCE_MATRIX*>(
        GEN_MALLOC_ZEROED(n * sizeof(GEN_ZO2_REFERENCE_MATRIX), "zo2 reference matrices"));
    GEN_ASSERT_AS(model->reference_matrices != NULL, "model->reference_matrices!=NULL");
    model->matrices =
        static_cast<float(*)[16]>(GEN_MALLOC_ZEROED(n * sizeof(float[16]), "zo2 reference matrices aligned"));
    if (model->reference_matrices == nullptr || model->matrices == nullptr) {
      reader.refuse("no memory for the reference matrices");
      return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b[68];
      if (!reader.read(b, 68)) return 0;
      GEN_ZO2_REFERENCE_MATRIX& m = model->reference_matrices[i];
      f32_array_get(b, m.matrix, 16);
      m.max_scale = zn_le_f32_get(b + 64);
      // The matrix is kept twice: the draw code multiplies by the copy in model->matrices and
      // takes max_scale from the record.
      std::memcpy(model->matrices[i], m.matrix, sizeof m.matrix);
      gen_history("matrix %i ... max_scale %f\n", static_cast<int32_t>(i), m.max_scale);
      for (int k = 0; k < 16; ++k) {
        gen_history("%f ", m.matrix[k]);
        if (k % 4 == 3) gen_history("\n");
      }
    }
  }
  gen_history("%s", kDashes);
  // Equals the bytes read, and 0 when there are no matrices.
  return reader.failed ? 0 : 68 * n;
}

// Reads a 7-byte head and then 27 bytes for each face group, so a group with 3 face groups returns
// 88.
uint32_t gen_zo2_load_material_group(GEN_ZO2_MATERIAL_GROUP* group, int32_t number) {
  uint8_t b[7];
  if (!reader.read(b, 7)) return 0;
  group->properties = b[0];
  group->material = zn_le_u16_get(b + 1);
  group->num_face_groups = zn_le_u16_get(b + 3);
  group->num_unique_vertices = zn_le_u16_get(b + 5);
  gen_history("\n");
  gen_history("   material_group %i\n", number);
  gen_history("   properties: %i material: %i\n", group->properties, group->material);
  gen_history("   num_face_groups: %i num_unique_vertices (unused): %i\n", group->num_face_groups,
              group->num_unique_vertices);
  const uint32_t n = group->num_face_groups;
  if (n > 0) {
    if (!reader.has(27ull * n)) return 0;
    group->face_groups =
        static_cast<GEN_ZO2_FACE_GROUP*>(GEN_MALLOC_ZEROED(n * sizeof(GEN_ZO2_FACE_GROUP), "zo2_face_groups"));
    // num_face_groups is already set at this point, but freeing looks at the pointer alone, so a
    // group without its array is released correctly.
    if (group->face_groups == nullptr) return reader.refuse("no memory for the face groups"), 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t f[27];
    if (!reader.read(f, 27)) return 0;
    GEN_ZO2_FACE_GROUP& g = group->face_groups[i];
    g.properties = f[0];
    g.num_vertices = zn_le_u16_get(f + 1);
    // These are byte offsets into the vertex data, which comes later in the file. The draw code
    // adds them to the block's address.
    g.vertices = zn_le_u32_get(f + 3);
    g.normals = zn_le_u32_get(f + 7);
    g.colours = zn_le_u32_get(f + 11);
    g.texture_coordinates = zn_le_u32_get(f + 15);
    g.shadow_texture_coordinates = zn_le_u32_get(f + 19);
    g.skin = zn_le_u32_get(f + 23);
    gen_history("\n");
    gen_history("      face_group %i\n", static_cast<int32_t>(i));
    gen_history("      properties: %i num_vertices: %i\n", g.properties, g.num_vertices);
    gen_history(
        "      offset vertices: %i offset normals: %i offset colours: %i offset texture coordinates: %i offset "
        "shadow texture coordinates: %i\n",
        static_cast<int32_t>(g.vertices), static_cast<int32_t>(g.normals), static_cast<int32_t>(g.colours),
        static_cast<int32_t>(g.texture_coordinates), static_cast<int32_t>(g.shadow_texture_coordinates));
  }
  if (n > 0) gen_history("\n");
  return 7 + 27 * n;
}

// Reads the objects that references place in the world. Each has a 49-byte head followed by its
// material groups, so the size of the whole block is known only after reading it.
uint32_t gen_zo2_load_internal_references(GEN_ZO2_MODEL* model) {
  gen_history("Loading INTERNAL REFERENCES...\n");
  gen_history("%s", kDashes);
  const uint32_t n = model->header.num_internal_references;
  if (n == 0 || !reader.has(49ull * n)) return 0;
  model->internal_references = static_cast<GEN_ZO2_INTERNAL_REFERENCE*>(
      GEN_MALLOC_ZEROED(n * sizeof(GEN_ZO2_INTERNAL_REFERENCE), "zo2 internal reference matrices"));
  GEN_ASSERT_AS(model->internal_references != NULL, "model->internal_references!=NULL");
  if (model->internal_references == nullptr) return reader.refuse("no memory for the internal references"), 0;
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b[49];
    if (!reader.read(b, 49)) return 0;
    GEN_ZO2_INTERNAL_REFERENCE& r = model->internal_references[i];
    r.object_name_offset = zn_le_u16_get(b);
    r.properties = b[2];
    f32_array_get(b + 3, r.bbox_min, 3);
    f32_array_get(b + 15, r.bbox_max, 3);
    r.radius = zn_le_f32_get(b + 27);
    f32_array_get(b + 31, r.sphere, 4);
    const uint16_t groups = zn_le_u16_get(b + 47);
    gen_history("reference %i object_name_offset %i properties %i num_material_groups %i\n", static_cast<int32_t>(i),
                r.object_name_offset, r.properties, groups);
    gen_history("bounding box:min x %f y %f z %f\n", r.bbox_min[0], r.bbox_min[1], r.bbox_min[2]);
    gen_history("             max x %f y %f z %f\n", r.bbox_max[0], r.bbox_max[1], r.bbox_max[2]);
    gen_history("         global radius %f\n", r.radius);
    gen_history("         sphere ( %f , %f , %f ) radius %f\n", r.sphere[0], r.sphere[1], r.sphere[2], r.sphere[3]);
    // The head counts even when the object has no groups; such an object keeps a null
    // material_groups pointer.
    count += 49;
    if (groups == 0) continue;
    if (!reader.has(7ull * groups)) return 0;
    r.material_groups = static_cast<GEN_ZO2_MATERIAL_GROUP*>(
        GEN_MALLOC_ZEROED(groups * sizeof(GEN_ZO2_MATERIAL_GROUP), "material_groups"));
    if (r.material_groups == nullptr) return reader.refuse("no memory for the material groups"), 0;
    // Set after the allocation so that free_blocks never walks a missing array. If a later group
    // fails to load, the remaining entries are zeroed and have nothing to free.
    r.num_material_groups = groups;
    uint32_t vertices = 0;
    for (uint32_t g = 0; g < groups; ++g) {
      count += gen_zo2_load_material_group(&r.material_groups[g], static_cast<int32_t>(g));
      // The byte count cannot tell a failure apart, so the flag is tested before the group's face
      // groups are walked.
      if (reader.failed) return 0;
      for (uint32_t f = 0; f < r.material_groups[g].num_face_groups; ++f)
        vertices += r.material_groups[g].face_groups[f].num_vertices;
    }
    gen_history("total triangles : %i\n\n", static_cast<int32_t>(vertices / 3));
  }
  return count;
}

uint32_t gen_zo2_load_collision_spheres(GEN_ZO2_MODEL* model) {
  gen_history("Loading COLLISION SPHERES...\n");
  gen_history("%s", kDashes);
  // The spheres are read and dropped; this moves the file position past them to the vertex data.
  for (uint32_t i = 0; i < model->header.num_collision_spheres; ++i) {
    uint8_t b[16];
    if (!reader.read(b, 16)) return 0;
  }
  return 16u * model->header.num_collision_spheres;
}

// Takes the whole block in one piece. It holds positions, normals, colours and texture
// coordinates, found through the face groups' offsets.
uint32_t gen_zo2_load_vertex_data(GEN_ZO2_MODEL* model) {
  gen_history("Loading VERTEX DATA...\n");
  gen_history("%s", kDashes);
  const uint32_t size = model->header.data_block_size;
  if (size == 0 || !reader.has(size)) return 0;
  model->vertex_data = static_cast<uint8_t*>(alloc_aligned(size, "zo2_vertex_data"));
  if (model->vertex_data == nullptr) return reader.refuse("no memory for the vertex data"), 0;
  // The 16-byte alignment is verified instead of assumed, and a block that misses it ends the
  // load.
  if (reinterpret_cast<uintptr_t>(model->vertex_data) % 16 != 0) {
    gen_error("gen_zo2_load_vertex_data: not quadword aligned %i",
              static_cast<int32_t>(reinterpret_cast<uintptr_t>(model->vertex_data)));
    reader.failed = true;
    return 0;
  }
  return reader.read(model->vertex_data, size) ? size : 0;
}

// A model without skeletal data has size 0 here: nothing is read and the pointer stays null.
uint32_t gen_zo2_load_skeletal_data(GEN_ZO2_MODEL* model) {
  gen_history("Loading SKELETAL DATA...\n");
  gen_history("%s", kDashes);
  const uint32_t size = model->header.skeletal_block_size;
  if (size == 0 || !reader.has(size)) return 0;
  model->skeletal_data = static_cast<uint8_t*>(alloc_aligned(size, "zo2_skeletal_data"));
  if (model->skeletal_data == nullptr) return reader.refuse("no memory for the skeletal data"), 0;
  return reader.read(model->skeletal_data, size) ? size : 0;
}

// A name entry of the open file: the folder plus the entry's last path component, lower case, its
// length byte through length; false when the entry holds no name.
bool gen_zo2_aux_get_name_from_file(std::string* destination, const std::string& folder, uint32_t* length,
                                    bool png_rule) {
  return gen_model_name_from_file(reader, destination, folder, length, png_rule, "gen_zo2_aux_get_name_from_file");
}

// A map entry: its amount and, when present, its name.
bool map_entry(float* amount, std::string* name, const std::string& folder, uint32_t* count) {
  // An entry is a 4-byte amount, a length byte and the name, so a 12-byte name adds 17 to count.
  // False may mean no name or a failed read, which is why callers test reader.failed afterwards.
  uint8_t b[4];
  if (!reader.read(b, 4)) return false;
  *amount = zn_le_f32_get(b);
  uint32_t l = 0;
  const bool present = gen_zo2_aux_get_name_from_file(name, folder, &l, true);
  *count += 5 + l;
  return present;
}

// Fills one material after another: a fixed head, then seven map entries in fixed order. Every
// entry has to be read even if its map is unused, because the next one starts right behind it.
uint32_t gen_zo2_load_materials(GEN_ZO2_MODEL* model, const char* file_name) {
  gen_history("Loading MATERIALS...\n");
  gen_history("%s", kDashes);
  const uint32_t n = model->header.num_materials;
  if (n == 0) return 0;
  // A lower bound on the space needed: seven entries without names already take 35 of the 75
  // bytes.
  if (!reader.has(75ull * n)) return 0;
  model->materials = static_cast<GEN_ZO2_MATERIAL*>(GEN_MALLOC_ZEROED(n * sizeof(GEN_ZO2_MATERIAL), "zo2_materials"));
  if (model->materials == nullptr) return reader.refuse("no memory for the materials"), 0;
  // Done for all materials before the first is read. If reading stops half way, free_blocks still
  // visits each one, and a zeroed number would pass for texture 0.
  for (uint32_t i = 0; i < n; ++i) {
    gen_model_material_no_textures(&model->materials[i]);
  }
  const std::string name = file_name;
  // An overlong name is reported but does not stop the load.
  if (name.size() >= kNameLimit) gen_error("gen_zo2_load: name too long for texture_filename in file %s -> %s", file_name, file_name);
  const std::string folder = gen_model_folder(name);
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    GEN_ZO2_MATERIAL& m = model->materials[i];
    uint8_t b[GEN_MODEL_MATERIAL_HEAD_SIZE];
    if (!reader.read(b, sizeof b)) return 0;
    count += sizeof b;
    gen_model_material_head(b, &m);
    // The base texture starts with a matrix that changes nothing, in the order 11, 12, 21, 22, 31,
    // 32.
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(m.texture_matrix, identity, sizeof identity);
    gen_history("\nMaterial %i:\n", static_cast<int32_t>(i + 1));
    gen_history("red %i green %i blue %i\n", m.red, m.green, m.blue);
    gen_history("opacity %i properties %i wire_size %f\n", m.opacity, m.properties, m.wire_size);
    const float* d = m.detail_texture_matrix;
    gen_history("detail texture matrix 11:%f 12:%f 21:%f 22:%f 31:%f 32:%f\n", d[0], d[1], d[2], d[3], d[4], d[5]);

    std::string texture, opacity, detail, detail_opacity, bump, env, shadow;
    if (map_entry(&m.texture_amount, &texture, folder, &count))
      gen_history("texture %s (ammount %f) ", texture.c_str(), m.texture_amount);
    if (reader.failed) return 0;
    gen_mem_heap_check("AFTER TEXTURE MAP");

    const bool has_opacity = map_entry(&m.opacity_amount, &opacity, folder, &count);
    if (reader.failed) return 0;
    // Three cases follow. Texture and opacity names together load one texture with alpha and set
    // the flag, which makes the draw code alpha test or blend. A texture name alone loads without
    // alpha. An opacity name alone serves as both picture and alpha, and the flag stays 0.
    m.has_opacity_map = 0;
    if (has_opacity) {
      gen_history("opacity map %s (ammount %f) ", opacity.c_str(), m.opacity_amount);
      if (texture.empty()) {
        gen_history("gen_zo2_load_materials: REMOVE THIS LINE........\n");
        m.texture = gen_zo2_aux_load_texture(opacity.c_str(), opacity.c_str());
      } else {
        m.texture = gen_zo2_aux_load_texture(texture.c_str(), opacity.c_str());
        m.has_opacity_map = 1;
      }
    } else if (!texture.empty()) {
      m.texture = gen_zo2_aux_load_texture(texture.c_str(), nullptr);
    }
    gen_mem_heap_check("AFTER OPACITY MAP");

    uint8_t detail_length = 0;
    {
      // The detail opacity rule needs to know whether the detail entry had a name at all.
      uint8_t amount[4];
      if (!reader.read(amount, 4)) return 0;
      m.detail_amount = zn_le_f32_get(amount);
      uint32_t l = 0;
      if (gen_zo2_aux_get_name_from_file(&detail, folder, &l, true))
        gen_history("detail texture %s (ammount %f) ", detail.c_str(), m.detail_amount);
      if (reader.failed) return 0;
      // Keeps the entry's length for the test further down, after the detail opacity entry has
      // been read.
      detail_length = static_cast<uint8_t>(l);
      count += 5 + l;
    }
    gen_mem_heap_check("AFTER DETAIL MAP");

    // The amount of the detail opacity map has no field in the material; it is read for the log
    // and to keep the position right.
    float unused_amount = 0;
    const bool has_detail_opacity = map_entry(&unused_amount, &detail_opacity, folder, &count);
    if (reader.failed) return 0;
    // Fewer than two name bytes count as no detail map, and then a detail opacity name is ignored
    // too.
    if (detail_length >= 2) {
      m.detail_has_opacity_map = 0;
      if (has_detail_opacity) {
        gen_history("detail opacity map %s (ammount %f) ", detail_opacity.c_str(), unused_amount);
        if (detail.empty() || detail == folder)
          gen_error("gen_zo2_load: there should be a detail texture map when there's a detail opacity map in filename %s",
                    file_name);
        m.detail_texture = gen_zo2_aux_load_texture(detail.c_str(), detail_opacity.c_str());
        m.detail_has_opacity_map = 1;
      } else if (!detail.empty()) {
        m.detail_texture = gen_zo2_aux_load_texture(detail.c_str(), nullptr);
      }
    }

    // The bump amount is stored, but the map's name is just logged and no texture is loaded for
    // it.
    if (map_entry(&m.bump_amount, &bump, folder, &count))
      gen_history("bump map %s (ammount %f) ", bump.c_str(), m.bump_amount);
    if (reader.failed) return 0;
    if (map_entry(&m.env_amount, &env, folder, &count)) {
      gen_history("env map %s (ammount %f) ", env.c_str(), m.env_amount);
      // This number and env_amount switch on the reflection pass in gen_mgr2_draw_material_group.
      m.env_texture = gen_zo2_aux_load_texture(env.c_str(), nullptr);
    }
    if (reader.failed) return 0;
    if (map_entry(&m.shadow_amount, &shadow, folder, &count)) {
      gen_history("shadow map %s (ammount %f) ", shadow.c_str(), m.shadow_amount);
      m.shadow_texture = gen_zo2_aux_load_texture(shadow.c_str(), nullptr);
    }
    if (reader.failed) return 0;
  }
  return count;
}

// Reads the block of zero-terminated names that references and objects point into by offset. Its
// size is not added to the caller's running count but put in when the file size is logged.
uint32_t gen_zo2_load_text_data(GEN_ZO2_MODEL* model) {
  gen_history("Loading TEXT DATA...\n");
  gen_history("%s", kDashes);
  const uint32_t size = model->header.text_block_size;
  if (size == 0 || !reader.has(size)) return 0;
  // One byte more than the block: the last name ends inside the buffer whatever the file says.
  model->text = static_cast<char*>(GEN_MALLOC_ZEROED(size + 1u, "zo2_text_data"));
  if (model->text == nullptr) return reader.refuse("no memory for the text"), 0;
  return reader.read(model->text, size) ? size : 0;
}

// Every number that later indexes a block or feeds a GL array pointer must fit what was read.
bool check_model(GEN_ZO2_MODEL* model) {
  const GEN_ZO2_HEADER& h = model->header;
  for (uint32_t i = 0; i < h.num_references; ++i) {
    const GEN_ZO2_REFERENCE& r = model->references[i];
    // Valid indices end one below the count: with 4 objects, number 4 is refused. The draw code
    // indexes with these numbers without testing the object again.
    if (r.internal_reference >= h.num_internal_references) return reader.refuse("reference to a missing object"), false;
    if (r.matrix >= h.num_reference_matrices) return reader.refuse("reference to a missing matrix"), false;
    if (r.name_offset >= h.text_block_size) return reader.refuse("reference name outside the text"), false;
  }
  for (uint32_t i = 0; i < h.num_internal_references; ++i) {
    const GEN_ZO2_INTERNAL_REFERENCE& r = model->internal_references[i];
    // The offset must fall inside the block, so an empty text block is accepted only for a model
    // with neither references nor objects.
    if (r.object_name_offset >= h.text_block_size) return reader.refuse("object name outside the text"), false;
    for (uint32_t g = 0; g < r.num_material_groups; ++g) {
      const GEN_ZO2_MATERIAL_GROUP& group = r.material_groups[g];
      // Equality is allowed because material numbers start at 1 and 0 means none: with 5
      // materials, 5 is the last valid number.
      if (group.material > h.num_materials) return reader.refuse("material group with a missing material"), false;
      for (uint32_t f = 0; f < group.num_face_groups; ++f) {
        const GEN_ZO2_FACE_GROUP& face = group.face_groups[f];
        const uint32_t n = face.num_vertices;
        const uint32_t size = h.data_block_size;
        // gen_mgr2_draw_face_group sets this bit itself after converting colours. Coming from a
        // file it would skip the conversion, and raw integers would be drawn as floats.
        if (face.properties & 0x80) return reader.refuse("face group marked as converted"), false;
        // Zero vertices are accepted, since the draw code returns early for an empty face group.
        if ((face.properties & 1) && n > 0 && n < 3) return reader.refuse("triangle strip of fewer than 3 vertices"), false;
        // The element sizes are the bytes used per vertex: three floats for positions and normals,
        // two for texture coordinates, four 32-bit values for colours. Optional arrays are checked
        // when the group's bit is set, the same bits that make the draw code use them.
        bool fits = gen_zo2_aligned_array_fits(face.vertices, n, 12, size);
        if (group.properties & 1) fits = fits && gen_zo2_aligned_array_fits(face.normals, n, 12, size);
        if (group.properties & 2) fits = fits && gen_zo2_aligned_array_fits(face.texture_coordinates, n, 8, size);
        if (group.properties & 4) fits = fits && gen_zo2_aligned_array_fits(face.colours, n, 16, size);
        if (!fits) return reader.refuse("face group arrays outside the vertex data"), false;
      }
    }
  }
  return true;
}

// Releases whatever a model holds, finished or half loaded. This depends on the record having been
// zeroed before loading, so that a block never reached is a null pointer.
void free_blocks(GEN_ZO2_MODEL* model) {
  GEN_ZO2_HEADER& h = model->header;
  if (model->references) GEN_FREE(model->references);
  if (model->reference_matrices) GEN_FREE(model->reference_matrices);
  if (model->matrices) GEN_FREE(model->matrices);
  if (model->internal_references) {
    for (uint32_t i = 0; i < h.num_internal_references; ++i) {
      GEN_ZO2_INTERNAL_REFERENCE& r = model->internal_references[i];
      if (r.material_groups == nullptr) continue;
      // The face groups go before the array that holds their pointers, and that array before the
      // objects.
      for (uint32_t g = 0; g < r.num_material_groups; ++g) gen_mgr2_free_material_group(&r.material_groups[g]);
      GEN_FREE(r.material_groups);
    }
    GEN_FREE(model->internal_references);
  }
  if (model->vertex_data) GEN_FREE(model->vertex_data);
  if (model->skeletal_data) GEN_FREE(model->skeletal_data);
  if (model->materials) {
    for (uint32_t i = 0; i < h.num_materials; ++i) {
      GEN_ZO2_MATERIAL& m = model->materials[i];
      // One gen_tex_free per occupied slot matches the single gen_zo2_aux_load_texture call that
      // filled it; -1 marks an empty slot.
      const GEN_TEX_NUMBER numbers[7] = {m.texture,           m.detail_texture, m.second_texture, m.further_texture[0],
                                         m.further_texture[1], m.env_texture,    m.shadow_texture};
      for (GEN_TEX_NUMBER t : numbers)
        if (t != -1) gen_tex_free(t);
    }
    GEN_FREE(model->materials);
  }
  if (model->name) GEN_FREE(model->name);
  if (model->text) GEN_FREE(model->text);
  // Clears in_use, the name and all pointers, so the slot can be taken again and a second free
  // finds nothing.
  std::memset(model, 0, sizeof *model);
}

// The words of an object name after its '#': one word, ended by '#', a blank or the end; blanks after
// it are skipped. Returns false when the name has ended before the word.
bool next_word(const char** p, std::string* word) {
  // From "cust#10#50" successive calls give "cust", "10" and "50", then false. With "cust##50" the
  // second call succeeds with an empty word, so callers must test for both.
  if (**p == 0) return false;
  const char* start = *p;
  while (**p && **p != '#' && **p != ' ') ++*p;
  *word = std::string(start, *p - start);
  // Steps over a single separator, so two '#' in a row stay visible as an empty word.
  if (**p) ++*p;
  while (**p == ' ') ++*p;
  return true;
}

}  // namespace

// Returns the number of a texture, shared if it is already in memory. Names are lowered first so
// that spelling in different case finds the same texture. The search uses the texture name alone;
// alpha_name matters just when loading from disk.
GEN_TEX_NUMBER gen_zo2_aux_load_texture(const char* name, const char* alpha_name) {
  const std::string texture = gen_model_lower(name);
  const std::string alpha = alpha_name ? gen_model_lower(alpha_name) : std::string();
  const GEN_TEX_NUMBER found = gen_tex_search(texture.c_str());
  if (found >= 0) {
    // The record is a local copy, so the raised use count takes effect through gen_tex_set.
    GEN_TEXTURE record;
    gen_tex_get(found, &record);
    record.use_count += 1;
    gen_tex_set(found, &record);
    gen_history("texture already found in memory\n");
    return found;
  }
  gen_history("texture not in memory... loading from disk\n");
  // A null alpha name is passed on as null, so that no opacity map differs from one with an empty
  // name.
  return gen_tex_load(texture.c_str(), texture.c_str(), alpha_name ? alpha.c_str() : nullptr);
}

// Takes the first free slot, or grows the store by 50: with 50 slots all taken, slot 50 is
// returned. Growing may move the array, so callers should hold the slot number and not a pointer
// across calls. Returns -1 on failure.
int32_t gen_zo2_create() {
  if (!gen_zo2_is_inited()) {
    gen_error("gen_zo2_create: zo2 system is not inited");
    return -1;
  }
  for (int32_t i = 0; i < gen_zo2s_count; ++i)
    if (!gen_zo2s[i].in_use) {
      gen_zo2s[i].in_use = 1;
      // Until a load gives it a name, gen_zo2_search passes over the slot.
      gen_zo2s[i].name = nullptr;
      return i;
    }
  const int32_t first = gen_zo2s_count;
  void* grown = GEN_REALLOC(gen_zo2s, &gen_zo2s_count, gen_zo2s_count + kStoreGrowth, sizeof(GEN_ZO2_MODEL), "gen_zo2s");
  // The old array stays in place when growing fails, so the models already loaded remain usable.
  if (grown == nullptr) return -1;
  gen_zo2s = static_cast<GEN_ZO2_MODEL*>(grown);
  gen_zo2s[first].in_use = 1;
  return first;
}

// Compares names exactly, case included, with the file name given to gen_zo2_load. Returns the
// slot number or -1.
int32_t gen_zo2_search(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < gen_zo2s_count; ++i)
    if (gen_zo2s[i].in_use && gen_zo2s[i].name && std::strcmp(gen_zo2s[i].name, name) == 0) return i;
  return -1;
}

// Loads a file into a record supplied by the caller. Returns -1 on failure and otherwise the
// result of closing the file. The record is overwritten without freeing, so a loaded model must go
// through gen_zo2_free first.
int32_t gen_zo2_load(GEN_ZO2_MODEL* model, const char* file_name) {
  if (file_name == nullptr) file_name = "";
  if (!gen_zo2_is_inited()) {
    gen_error("gen_zo2_load: zo2 system is not inited -> %s", file_name);
    return -1;
  }
  if (model == nullptr) {
    gen_error("gen_zo2_load: not a valid pointer for loading -> %s", file_name);
    return -1;
  }
  if (!reader.open(file_name, "gen_zo2_load")) {
    gen_error("gen_zo2_load: cant load file %s. HINT: make sure it actually exists in the directory.", file_name);
    return -1;
  }
  // Kept separately because the reader is reset before the file is closed at the end.
  ZN_FILE* file = reader.file;
  gen_test_if_filename_is_8_3(file_name);

  // Blocks a store record may have kept are not ours to free: start from a clean record.
  std::memset(model, 0, sizeof *model);
  uint32_t count = 0;
  // The table order is the order of blocks in the file and must not change. Materials and text
  // follow outside it; the materials also need the file name to find their folder.
  uint32_t (*const blocks[])(GEN_ZO2_MODEL*) = {gen_zo2_load_header,            gen_zo2_load_references,    gen_zo2_load_reference_matrices,
                                               gen_zo2_load_internal_references, gen_zo2_load_collision_spheres, gen_zo2_load_vertex_data,
                                               gen_zo2_load_skeletal_data};
  for (auto block : blocks) {
    count += block(model);
    // A later loader would start from a wrong position and might use tables that are missing, so
    // the first failure ends the loop.
    if (reader.failed) break;
    log_offset(count);
  }
  if (!reader.failed) {
    count += gen_zo2_load_materials(model, file_name);
    if (!reader.failed) log_offset(count);
  }
  if (!reader.failed) gen_zo2_load_text_data(model);
  // Needs all blocks in memory. Its result is read through reader.failed, like that of the
  // loaders.
  if (!reader.failed) check_model(model);
  if (reader.failed) {
    // This also zeroes in_use, so a slot obtained from gen_zo2_create is free again after a failed
    // load.
    free_blocks(model);
    zn_io_fclose(file);
    reader = GEN_MODEL_READER{};
    return -1;
  }
  // Comes after check_model because it follows name offsets and object numbers without testing
  // them.
  gen_zo2_parse_reference_names(model);
  gen_history("\n");
  gen_history("file_size %i\n", static_cast<int32_t>(count + model->header.text_block_size));
  const size_t length = std::strlen(file_name) + 1;
  // The model owns a copy of its name. If this allocation fails, the model is still usable but
  // gen_zo2_search cannot find it.
  model->name = static_cast<char*>(GEN_MALLOC(length, "zo2 model name"));
  if (model->name) std::memcpy(model->name, file_name, length);
  model->in_use = 1;
  gen_history("\n");
  gen_history("...and thats all for model : %s\n", file_name);
  gen_history("\n");
  gen_mem_heap_check("AFTER ZO2 LOADING");
  reader = GEN_MODEL_READER{};
  return zn_io_fclose(file);
}

// Frees the contents, not the record: a slot in the store stays there for reuse. Null and unused
// models are ignored.
void gen_zo2_free(GEN_ZO2_MODEL* model) {
  if (model == nullptr || !model->in_use) return;
  free_blocks(model);
}

// Drops the store itself as well, so pointers to any of its models are dead afterwards.
void gen_zo2_free_all() {
  for (int32_t i = 0; i < gen_zo2s_count; ++i) gen_zo2_free(&gen_zo2s[i]);
  if (gen_zo2s) GEN_FREE(gen_zo2s);
  gen_zo2s = nullptr;
  gen_zo2s_count = 0;
}

// Gives an empty string for bad arguments, never null. The pointer leads into the model's text
// block and ends with the model.
const char* gen_zo2_get_reference_name(GEN_ZO2_MODEL* model, int32_t reference) {
  if (model == nullptr || model->text == nullptr || reference < 0 || reference >= model->header.num_references)
    return "";
  return model->text + model->references[reference].name_offset;
}

// The name belongs to the internal object, so references that share an object return the same
// name.
const char* gen_zo2_get_object_name(GEN_ZO2_MODEL* model, int32_t reference) {
  if (model == nullptr || model->text == nullptr || reference < 0 || reference >= model->header.num_references)
    return "";
  const GEN_ZO2_REFERENCE& r = model->references[reference];
  return model->text + model->internal_references[r.internal_reference].object_name_offset;
}

// Ignores case and returns the first match; further references to the same object are not
// reported.
int32_t gen_zo2_find_reference(GEN_ZO2_MODEL* model, const char* object_name) {
  if (model == nullptr || object_name == nullptr || !model->in_use) return -1;
  for (int32_t i = 0; i < model->header.num_references; ++i)
    if (gen_str_equal_no_case(gen_zo2_get_object_name(model, i), object_name)) return i;
  return -1;
}

// Sets the rules written in names. The object name gives the distance range after its '#', as in
// "tree#mid", and the reference name gives the flags. gen_zo2_draw and gen_zo2_cull_reference act
// on the results.
void gen_zo2_parse_reference_names(GEN_ZO2_MODEL* model) {
  for (int32_t i = 0; i < model->header.num_references; ++i) {
    GEN_ZO2_REFERENCE& r = model->references[i];
    const char* object = gen_zo2_get_object_name(model, i);
    gen_history("object name %s\n", object);
    // So wide that an object without a '#' passes at practically any distance. It also stays in
    // force when the type is unknown or the cust parameters are incomplete.
    r.lod_min = -100000000.0f;
    r.lod_max = 100000000.0f;
    const char* hash = std::strchr(object, '#');
    if (hash != nullptr) {
      const char* p = hash + 1;
      std::string type;
      next_word(&p, &type);
      gen_history("object type %s\n", type.c_str());
      if (gen_str_equal_no_case(type.c_str(), "cust")) {
        std::string low, high;
        // For "tree#cust#50#300" low becomes "50" and high "300", and the object is drawn for 50
        // <= d < 300. Each missing or empty parameter has its own message.
        if (!next_word(&p, &low)) {
          gen_error("The cust parameters are missing");
        } else if (low.empty()) {
          gen_error("The first cust parameter is empty");
        } else if (!next_word(&p, &high)) {
          gen_error("The second cust parameter is missing");
        } else if (high.empty()) {
          gen_error("The second cust parameter is empty");
        } else {
          // strtod gives 0 for a word that is not a number, so such a parameter acts as distance
          // 0.
          r.lod_min = static_cast<float>(std::strtod(low.c_str(), nullptr));
          r.lod_max = static_cast<float>(std::strtod(high.c_str(), nullptr));
          // The range is kept after the message, and no distance can satisfy it in the culling
          // test.
          if (r.lod_max < r.lod_min) gen_error("The max cust LOD value is smaller than min value");
          gen_history("object min %f max %f\n", r.lod_min, r.lod_max);
        }
      } else if (gen_str_equal_no_case(type.c_str(), "close")) {
        // The lower end is far below zero because a sphere's centre may lie behind the near plane,
        // at a negative distance, while the sphere still reaches into view.
        r.lod_min = -9999999.0f;
        r.lod_max = 200.0f;
      } else if (gen_str_equal_no_case(type.c_str(), "mid")) {
        // Close, mid and far meet at 200 and 400. With the half-open test each distance in between
        // falls to exactly one of them: 400 is far, not mid.
        r.lod_min = 200.0f;
        r.lod_max = 400.0f;
      } else if (gen_str_equal_no_case(type.c_str(), "far")) {
        r.lod_min = 400.0f;
        r.lod_max = 1000000000.0f;
      } else {
        gen_error("LOD type has to be close, mid, far or cust..... %s", type.c_str());
      }
    }
  }
  for (int32_t i = 0; i < model->header.num_references; ++i) {
    GEN_ZO2_REFERENCE& r = model->references[i];
    const char* name = gen_zo2_get_reference_name(model, i);
    uint32_t flags = 0;
    // The flags are found as upper-case parts anywhere in the name and can be combined. The
    // cut-off word matches both TRANSLUCENT and TRANSLUCENCY.
    if (std::strstr(name, "TRANSLUCEN")) flags |= GEN_ZO2_REF_TRANSLUCENT;
    if (std::strstr(name, "CLAMP")) flags |= GEN_ZO2_REF_CLAMP;
    if (std::strstr(name, "NO_CLIPPING")) flags |= GEN_ZO2_REF_NO_CLIPPING;
    if (std::strstr(name, "NO_COLLISION")) flags |= GEN_ZO2_REF_NO_COLLISION;
    // Either word hides the reference from the draw walk, in every pass.
    if (std::strstr(name, "DUMMY") || std::strstr(name, "INVISIBLE")) flags |= GEN_ZO2_REF_INVISIBLE;
    r.flags = flags;
    // The match needs exactly one blank before the 2; anything else leaves the type at 1.
    r.collision_type = std::strstr(name, "COLLISION_TYPE 2") ? 2 : 1;
  }
}
