/*
 * Builds model, skin, animation and PNG files as byte strings, so that tests can describe their
 * input in code. The writer's adding methods append to blocks and return the offset or index by
 * which later records refer to them; bytes() then serialises the blocks in file order and derives
 * the counts from their sizes. The two fixtures are writers already filled in, which a test may
 * still alter before writing. ModelRig runs the engine modules on top of IoLibrary and reads their
 * log back.
 */
#include "model_fixture.h"

#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "gen_info.h"
#include "gen_zo2.h"
#include "zn_mem.h"
#include "zn_le.h"

namespace {

void u8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void u16(std::string& out, uint16_t v) {
  uint8_t b[2];
  zn_le_u16_put(b, v);
  out.append(reinterpret_cast<char*>(b), 2);
}
void u32(std::string& out, uint32_t v) {
  uint8_t b[4];
  zn_le_u32_put(b, v);
  out.append(reinterpret_cast<char*>(b), 4);
}
// Copies the bit pattern through memcpy, so 1.0f goes out as the integer 0x3F800000.
void f32(std::string& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  u32(out, bits);
}

}  // namespace

// Offsets are bytes from the start of vertex_data, which normals and colours share. Three points
// take 48 bytes, so the call after them returns 48.
uint32_t Zo2Writer::vertices(const std::vector<Vec3>& points) {
  const uint32_t offset = static_cast<uint32_t>(vertex_data.size());
  for (const Vec3& p : points) {
    f32(vertex_data, p[0]);
    f32(vertex_data, p[1]);
    f32(vertex_data, p[2]);
    f32(vertex_data, 0);
  }
  return offset;
}

uint32_t Zo2Writer::colours(const std::vector<std::array<uint32_t, 4>>& values) {
  const uint32_t offset = static_cast<uint32_t>(vertex_data.size());
  for (const auto& c : values)
    for (uint32_t v : c) u32(vertex_data, v);
  return offset;
}

// The terminating zero is part of the block: with "tri" at 0, the next name starts at 4. Equal
// names are stored again, not shared.
uint16_t Zo2Writer::name(const std::string& value) {
  const uint16_t offset = static_cast<uint16_t>(text.size());
  text += value;
  text.push_back('\0');
  return offset;
}

uint16_t Zo2Writer::matrix(const std::array<float, 16>& m, float max_scale) {
  matrices.emplace_back(m, max_scale);
  return static_cast<uint16_t>(matrices.size() - 1);
}

uint16_t Zo2Writer::identity_matrix() { return matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }

uint16_t Zo2Writer::translation(float x, float y, float z) {
  // The matrix is in column order, so the offset sits in elements 12 to 14.
  return matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

uint16_t Zo2Writer::object(const std::string& object_name, std::vector<Zo2MaterialGroupSpec> groups) {
  Zo2ObjectSpec o;
  // The name is appended to the text block here, before the object gets its number, so text order
  // follows the order of calls.
  o.name_offset = name(object_name);
  o.groups = std::move(groups);
  objects.push_back(o);
  return static_cast<uint16_t>(objects.size() - 1);
}

uint16_t Zo2Writer::reference(uint16_t object_number, uint16_t matrix_number, const std::string& reference_name,
                              uint8_t reference_properties) {
  Zo2ReferenceSpec r;
  r.properties = reference_properties;
  r.object = object_number;
  r.matrix = matrix_number;
  r.name_offset = name(reference_name);
  references.push_back(r);
  return static_cast<uint16_t>(references.size() - 1);
}

uint16_t Zo2Writer::triangles(const std::string& object_name, const std::string& reference_name,
                              const std::vector<Vec3>& points, uint16_t matrix_number) {
  // 0xFFFF stands for no matrix given. Each such call appends an identity matrix of its own, so
  // matrix numbers grow with every default placement.
  if (matrix_number == 0xFFFF) matrix_number = identity_matrix();
  Zo2FaceGroupSpec face;
  face.num_vertices = static_cast<uint16_t>(points.size());
  face.vertices = vertices(points);
  Zo2MaterialGroupSpec group;
  group.faces.push_back(face);
  return reference(object(object_name, {group}), matrix_number, reference_name);
}

// The order of the writes is the file layout: header, references, matrices, objects with their
// groups, collision spheres, vertex and skeletal data, materials, text. The blocks have no padding
// between them, so a field added or moved shifts everything after it.
std::string Zo2Writer::bytes() const {
  std::string out;
  u16(out, version);
  u16(out, properties);
  u8(out, static_cast<uint8_t>(materials.size()));
  u8(out, 0);
  u16(out, static_cast<uint16_t>(collision_spheres));
  u16(out, static_cast<uint16_t>(references.size()));
  u16(out, 0);
  u16(out, static_cast<uint16_t>(objects.size()));
  u16(out, static_cast<uint16_t>(matrices.size()));
  // An override of 0 or more changes only the size in the header; the text block itself is still
  // written whole.
  u16(out, static_cast<uint16_t>(text_size_override >= 0 ? text_size_override : text.size()));
  u32(out, static_cast<uint32_t>(vertex_data.size()));
  u32(out, static_cast<uint32_t>(skeletal_data.size()));
  for (float v : {-1.0f, 0.0f, -1.0f, 2.0f, 0.0f, 2.0f, 2.2f, 0.333f, 0.0f, 0.333f, 2.2f}) f32(out, v);
  for (const auto& r : references) {
    u8(out, r.properties);
    u16(out, r.object);
    u16(out, r.matrix);
    u16(out, r.name_offset);
  }
  for (const auto& [m, scale] : matrices) {
    for (float v : m) f32(out, v);
    f32(out, scale);
  }
  for (const auto& o : objects) {
    u16(out, o.name_offset);
    u8(out, 0);
    for (int i = 0; i < 7; ++i) f32(out, 0);  // bounding box and radius: logged only
    for (float v : o.sphere) f32(out, v);
    u16(out, static_cast<uint16_t>(o.groups.size()));
    for (const auto& g : o.groups) {
      u8(out, g.properties);
      u16(out, g.material);
      u16(out, static_cast<uint16_t>(g.faces.size()));
      u16(out, 0);
      for (const auto& f : g.faces) {
        u8(out, f.properties);
        u16(out, f.num_vertices);
        u32(out, f.vertices);
        u32(out, f.normals);
        u32(out, f.colours);
        u32(out, f.texture_coordinates);
        u32(out, 0);
        u32(out, f.skin);
      }
    }
  }
  // There are no specs for spheres: each is sixteen zero bytes, enough to keep the blocks after
  // them in step with the header's count.
  for (int i = 0; i < collision_spheres; ++i)
    for (int k = 0; k < 4; ++k) f32(out, 0);
  out += vertex_data;
  out += skeletal_data;
  for (const auto& m : materials) {
    u8(out, m.red);
    u8(out, m.green);
    u8(out, m.blue);
    u8(out, m.opacity);
    u8(out, m.properties);
    f32(out, m.wire_size);
    for (float v : m.detail_matrix) f32(out, v);
    for (const auto& map : m.maps) {
      f32(out, map.amount);
      // The length counts the terminator: an empty name gives 1 and a single zero byte, "a.png"
      // gives 6. A length set by the test wins, and the name is then cut or zero-filled to it, so
      // the byte and the data after it still agree.
      const int length = map.length >= 0 ? map.length : static_cast<int>(map.name.size()) + 1;
      u8(out, static_cast<uint8_t>(length));
      std::string name = map.name;
      name.resize(static_cast<size_t>(length), '\0');
      out += name;
    }
  }
  out += text;
  return out;
}

void Zo2Writer::write(const std::string& file) const { file_write(file, bytes()); }

Zo2Writer zo2_fixture_a() {
  Zo2Writer w;
  w.triangles("tri", "ref", {{-1, 0, -1}, {-1, 0, 2}, {2, 0, -1}});
  return w;
}

// Two counts, the bones and the reference pairs come first, then zeros up to a 16-byte boundary,
// then the vectors. With one bone and one pair that is 8 + 4 + 8 = 20 bytes, padded to 32, and one
// vector of 32 bytes makes 64.
std::string skin_record(uint32_t at, const std::vector<uint32_t>& bones,
                        const std::vector<std::pair<uint32_t, uint32_t>>& references,
                        const std::vector<std::array<float, 8>>& vectors) {
  std::string out;
  u32(out, static_cast<uint32_t>(bones.size()));
  u32(out, static_cast<uint32_t>(references.size()));
  for (uint32_t b : bones) u32(out, b);
  for (const auto& [position, normal] : references) {
    u32(out, position);
    u32(out, normal);
  }
  while ((at + out.size()) % 16 != 0) out.push_back('\0');
  for (const auto& v : vectors)
    for (float f : v) f32(out, f);
  return out;
}

std::string skin_stream(uint32_t at, const std::vector<SkinGroupSpec>& groups, int64_t group_count) {
  // Lets a test put a false count in the stream: a value of 0 or more is written as it is, a
  // negative one gives way to the real size. The data that follows doesn't change.
  auto given = [](int64_t value, size_t real) { return static_cast<uint32_t>(value >= 0 ? value : int64_t(real)); };
  std::string out;
  u32(out, given(group_count, groups.size()));
  for (const SkinGroupSpec& g : groups) {
    u32(out, 0);
    u32(out, given(g.bone_count, g.bones.size()));
    for (uint32_t b : g.bones) u32(out, b);
    // The padding after this count depends on at as well as on the bytes so far, so the stream
    // must really be placed at the offset passed in.
    u32(out, given(g.batch_count, g.batches.size()));
    while ((at + out.size()) % 16 != 0) out.push_back('\0');
    for (const SkinBatchSpec& batch : g.batches) {
      // Each batch is built apart because its size is written ahead of its data. A vertex with one
      // weight takes 16 bytes for the count, 16 for the slot, 32 for the vector and 16 for uv: 80
      // bytes, or 5 quadwords.
      std::string data;
      for (const SkinVertexSpec& v : batch.vertices) {
        u32(data, given(v.weight_count, v.weights.size()));
        data.append(12, '\0');
        for (const SkinWeightSpec& w : v.weights) {
          u32(data, 4 * w.slot);
          data.append(12, '\0');
        }
        // A second pass over the weights, since all slots of a vertex come before its first
        // vector.
        for (const SkinWeightSpec& w : v.weights)
          for (float f : w.vector) f32(data, f);
        for (float f : v.uv) f32(data, f);
      }
      u32(out, given(batch.quadwords, data.size() / 16));
      u32(out, given(batch.count, batch.vertices.size()));
      out.append(8, '\0');
      out += data;
    }
  }
  return out;
}

Zo2Writer zo2_fixture_b() {
  Zo2Writer w = zo2_fixture_a();
  w.properties = 2;
  w.objects[0].groups[0].properties = 1;
  // Fixture A already holds three 16-byte vertices, so these normals start at offset 48, which the
  // skin records below count on.
  w.objects[0].groups[0].faces[0].normals = w.vertices({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
  const Vec3 points[3] = {{-1, 0, -1}, {-1, 0, 2}, {2, 0, -1}};
  // One record per vertex, each pairing the offsets of its position and normal: 0 and 48, 16 and
  // 64, 32 and 80. A record is 64 bytes long, so the next one starts on a 16-byte boundary too.
  for (uint32_t k = 0; k < 3; ++k)
    w.skeletal_data += skin_record(static_cast<uint32_t>(w.skeletal_data.size()), {0}, {{16 * k, 48 + 16 * k}},
                                   {{points[k][0], points[k][1], points[k][2], 1, 0, 1, 0, 0}});
  return w;
}

std::array<float, 16> translation_matrix(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

std::string zaf_bytes(const std::vector<ZafAnimationSpec>& animations,
                      const std::vector<std::vector<std::array<float, 16>>>& matrices, uint16_t version) {
  std::string out;
  u16(out, version);
  u16(out, static_cast<uint16_t>(animations.size()));
  u16(out, static_cast<uint16_t>(matrices.size()));
  // The bone count comes from the first frame alone, so every frame must hold the same number of
  // matrices.
  u16(out, static_cast<uint16_t>(matrices.empty() ? 0 : matrices[0].size()));
  for (const auto& a : animations) {
    std::string name = a.name;
    // Names fill a fixed field of 64 bytes: shorter ones are padded with zeros, longer ones cut.
    name.resize(64, '\0');
    out += name;
    u16(out, a.start);
    u16(out, a.end);
  }
  for (const auto& frame : matrices)
    for (const auto& m : frame)
      for (int slot : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) f32(out, m[slot]);
  return out;
}

namespace {
// PNG stores its integers with the highest byte first, unlike the little-endian model files.
void be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
// The checksum covers the type and the data but not the length, which is why those two are joined
// first. The type must have four characters.
void png_chunk(std::string& out, const char* type, const std::string& data) {
  be32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
}  // namespace

void png_write_solid(const std::string& name, int w, int h, std::array<uint8_t, 3> rgb) {
  png_write_halves(name, w, h, rgb, rgb);
}

void png_write_halves(const std::string& name, int w, int h, std::array<uint8_t, 3> left,
                      std::array<uint8_t, 3> right) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // Each row starts with its filter byte; 0 means the pixels follow unfiltered.
    raw.push_back('\0');
    // For an odd width the middle pixel goes to the left: with w = 5, x = 0 to 2 are left and 3 to
    // 4 right.
    for (int x = 0; x < w; ++x) raw.append(reinterpret_cast<const char*>((2 * x < w ? left : right).data()), 3);
  }
  // compressBound gives the largest size the result can have; compress2 then puts the real one in
  // size, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  std::string header;
  be32(header, static_cast<uint32_t>(w));
  be32(header, static_cast<uint32_t>(h));
  // Bit depth 8, colour type 2 (RGB), then default compression, filter and no interlace. The
  // explicit length keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string file = "\x89PNG\r\n\x1a\n";
  png_chunk(file, "IHDR", header);
  png_chunk(file, "IDAT", packed);
  png_chunk(file, "IEND", "");
  file_write(name, file);
}

// The members are built first, so the folder exists and the base modules are up before these two
// start. On the way down the destructor's body runs before library_ is destroyed.
ModelRig::ModelRig() {
  gen_info_init();
  gen_zo2_init();
}

ModelRig::~ModelRig() {
  gen_zo2_deinit();
  gen_info_deinit();  // its text buffer lives in the tracked heap
}

// The message buffer is subtracted because it may grow during a test, which would otherwise look
// like memory the test failed to give back.
int32_t ModelRig::used() const { return zn_mem_used_get() - static_cast<int32_t>(gen_info_buffer_size()); }

int ModelRig::error_count() const {
  const std::string text = errors();
  int count = 0;
  for (size_t at = text.find("* * * E R R O R"); at != std::string::npos; at = text.find("* * * E R R O R", at + 1))
    ++count;
  return count;
}
