#include "zbo_fixture.h"

#include <cstring>

#include "gen_info.h"
#include "gen_zbo.h"
#include "os_stack.h"
#include "zn_mem.h"

namespace {

struct Out {
  std::string s;
  void u8(uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void zeros(int n) { s.append(static_cast<size_t>(n), '\0'); }
  void name(const std::string& text, int length = -1) {
    if (text.empty() && length < 0) {
      u8(1);
      u8(0);
      return;
    }
    u8(length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(text.size() + 1));
    s += text;
    s.push_back('\0');
  }
};

int stride_floats(uint8_t properties) {
  return 3 + (properties & 1 ? 3 : 0) + (properties & 2 ? 2 : 0) + (properties & 4 ? 3 : 0);
}

}  // namespace

std::string ZboWriter::bytes() const {
  Out o;
  o.u16(version);
  o.u16(properties);
  o.u16(frame_count >= 0 ? static_cast<uint32_t>(frame_count) : static_cast<uint32_t>(frames.size()));
  o.u8(static_cast<uint32_t>(materials.size()));
  o.u8(0);
  o.u16(static_cast<uint32_t>(references.size()));
  for (const ZboFrameSpec& f : frames) {
    o.u16(static_cast<uint32_t>(f.nodes.size()));
    o.u16(static_cast<uint32_t>(f.space_groups.size()));
    o.u16(static_cast<uint32_t>(f.collision_spheres));
    o.u16(static_cast<uint32_t>(f.occluders));
    o.u16(static_cast<uint32_t>(f.references.size()));
    for (const ZboNodeSpec& n : f.nodes) {
      o.u8(n.flags);
      for (float v : n.min) o.f32(v);
      for (float v : n.max) o.f32(v);
      o.zeros(20);
      o.u8(static_cast<uint32_t>(n.indices.size()));
      for (uint16_t i : n.indices) o.u16(i);
    }
    for (const ZboSpaceGroupSpec& sg : f.space_groups) {
      o.u16(static_cast<uint32_t>(sg.groups.size()));
      o.u16(static_cast<uint32_t>(sg.collision.size()));
      o.u16(static_cast<uint32_t>(sg.occluder.size()));
      o.u16(static_cast<uint32_t>(sg.reference.size()));
      for (const ZboMaterialGroupSpec& g : sg.groups) {
        const int stride = stride_floats(g.properties);
        const int encoded = g.encoded_count >= 0 ? g.encoded_count : static_cast<int>(g.vertices.size()) / stride;
        o.u8(g.properties);
        o.u16(g.material);
        o.u16(static_cast<uint32_t>(g.faces.size()));
        o.u16(static_cast<uint32_t>(encoded));
        o.u32(g.first_texture_vertex);
        for (const ZboFaceGroupSpec& fg : g.faces) {
          o.u8(fg.properties);
          o.u16(static_cast<uint32_t>(fg.indices.size()));
          if (fg.properties & 8)
            for (uint16_t i : fg.indices) o.u16(i);
        }
        for (float v : g.vertices) o.f32(v);
      }
      for (uint16_t i : sg.collision) o.u16(i);
      for (uint16_t i : sg.occluder) o.u16(i);
      for (uint16_t i : sg.reference) o.u16(i);
    }
    for (int i = 0; i < 4 * f.collision_spheres; ++i) o.f32(static_cast<float>(i));
    for (const ZboFrameReferenceSpec& r : f.references) {
      o.u16(r.reference);
      for (float v : r.matrix) o.f32(v);
    }
  }
  const ZboSkeletonSpec& k = skeleton;
  o.u16(static_cast<uint32_t>(k.bones.size()));
  o.u16(k.frames);
  o.u16(static_cast<uint32_t>(k.weights.size()));
  o.u16(k.skinned_vertices);
  o.u16(static_cast<uint32_t>(k.texture_vertices.size()));
  if (!k.bones.empty()) {
    for (uint16_t b : k.bones) o.u16(b);
    for (const ZboWeightSpec& w : k.weights) {
      o.u32(w.vertex);
      o.u16(w.bone);
      o.f32(w.x);
      o.f32(w.y);
      o.f32(w.z);
      o.f32(w.w);
    }
    for (const ZboTextureVertexSpec& t : k.texture_vertices) {
      o.u32(t.vertex);
      o.f32(t.u);
      o.f32(t.v);
    }
    for (const auto& m : k.matrices)
      for (float v : m) o.f32(v);
  }
  for (const ZboMaterialSpec& m : materials) {
    o.u8(m.red);
    o.u8(m.green);
    o.u8(m.blue);
    o.u8(m.opacity);
    o.u8(m.properties);
    o.f32(m.wire_size);
    for (float v : m.detail_matrix) o.f32(v);
    for (const ZboMapSpec& map : m.maps) {
      o.f32(map.amount);
      o.name(map.name, map.length);
    }
  }
  for (const std::string& r : references) o.name(r);
  return o.s;
}

void ZboWriter::write(const std::string& file) const { file_write(file, bytes()); }

ZboWriter zbo_fixture_d() {
  ZboWriter w;
  ZboFrameSpec f;
  ZboNodeSpec leaf;
  leaf.indices = {0};
  f.nodes = {leaf};
  ZboMaterialGroupSpec g;
  g.faces = {ZboFaceGroupSpec{8, {0, 1, 2}}};
  g.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  f.space_groups = {ZboSpaceGroupSpec{{g}, {}, {}, {}}};
  w.frames = {f};
  return w;
}

std::array<float, 12> zbo_identity_bone() { return {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; }

std::array<float, 12> zbo_translation_bone(float x, float y, float z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}; }

ZboWriter zbo_skinned(const std::vector<std::array<float, 3>>& points, const std::vector<uint32_t>& tv_vertex,
                      const std::vector<uint16_t>& indices) {
  ZboWriter w;
  ZboFrameSpec f;
  ZboNodeSpec leaf;
  leaf.indices = {0};
  f.nodes = {leaf};
  ZboMaterialGroupSpec g;
  g.properties = 0x12;
  g.faces = {ZboFaceGroupSpec{8, indices}};
  f.space_groups = {ZboSpaceGroupSpec{{g}, {}, {}, {}}};
  w.frames = {f};
  ZboSkeletonSpec& k = w.skeleton;
  k.bones = {0};
  k.frames = 1;
  k.skinned_vertices = static_cast<uint16_t>(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    k.weights.push_back({static_cast<uint32_t>(i), 0, points[i][0], points[i][1], points[i][2], 1});
  for (size_t i = 0; i < tv_vertex.size(); ++i) k.texture_vertices.push_back({tv_vertex[i], static_cast<float>(i), 0});
  k.matrices = {zbo_identity_bone()};
  return w;
}

std::string block_vertex_bytes(uint32_t magic, const std::vector<uint32_t>& numbers) {
  Out o;
  o.u32(magic);
  o.u32(static_cast<uint32_t>(numbers.size()));
  for (uint32_t n : numbers) o.u32(n);
  return o.s;
}

ZboRig::ZboRig() {
  // Reports come by the hundred in these tests; their call-stack walks are not what is tested.
  os_stack_capture_fake_set(nullptr, 0);
  gen_info_init();
  gen_zbo_init();
}

ZboRig::~ZboRig() {
  gen_zbo_deinit();
  gen_info_deinit();
  os_stack_capture_fake_set(nullptr, -1);
}

int32_t ZboRig::used() const { return zn_mem_used_get() - static_cast<int32_t>(gen_info_buffer_size()); }

int ZboRig::error_count() const {
  const std::string text = errors();
  int count = 0;
  for (size_t at = text.find("* * * E R R O R"); at != std::string::npos; at = text.find("* * * E R R O R", at + 1))
    ++count;
  return count;
}
