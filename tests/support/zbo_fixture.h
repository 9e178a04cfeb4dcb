// Writers of ZBO model files and block-vertex files for the ZBO tests, and the engine modules those
// tests run on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "box_capture.h"
#include "io_fixture.h"

struct ZboFaceGroupSpec {
  uint8_t properties = 8;  // bit 3 indexed, bit 0 strip
  std::vector<uint16_t> indices;
};

struct ZboMaterialGroupSpec {
  uint8_t properties = 0;  // bit 0 normals, bit 1 texture coordinates, bit 2 colours, bit 4 skinned
  uint16_t material = 0;
  uint32_t first_texture_vertex = 0;
  std::vector<ZboFaceGroupSpec> faces;
  std::vector<float> vertices;  // encoded vertices, float by float
  int encoded_count = -1;       // the count field when not derived from the floats
};

struct ZboSpaceGroupSpec {
  std::vector<ZboMaterialGroupSpec> groups;
  std::vector<uint16_t> collision, occluder, reference;
};

struct ZboNodeSpec {
  uint8_t flags = 0;  // bit 0 inner
  std::array<float, 3> min = {-1, -1, -1};
  std::array<float, 3> max = {1, 1, 1};
  std::vector<uint16_t> indices;
};

struct ZboFrameReferenceSpec {
  uint16_t reference = 0;
  std::array<float, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ZboFrameSpec {
  std::vector<ZboNodeSpec> nodes;
  std::vector<ZboSpaceGroupSpec> space_groups;
  int collision_spheres = 0;
  int occluders = 0;  // written as a count only
  std::vector<ZboFrameReferenceSpec> references;
};

struct ZboWeightSpec {
  uint32_t vertex;
  uint16_t bone;
  float x, y, z, w;
};

struct ZboTextureVertexSpec {
  uint32_t vertex;
  float u, v;
};

struct ZboSkeletonSpec {
  std::vector<uint16_t> bones;
  uint16_t frames = 0;
  uint16_t skinned_vertices = 0;
  std::vector<ZboWeightSpec> weights;
  std::vector<ZboTextureVertexSpec> texture_vertices;
  std::vector<std::array<float, 12>> matrices;  // frame by frame, bone by bone
};

struct ZboMapSpec {
  float amount = 0;
  std::string name;  // empty: absent (length 1)
  int length = -1;   // the length byte when not derived from the name
};

struct ZboMaterialSpec {
  uint8_t red = 255, green = 255, blue = 255, opacity = 255, properties = 0;
  float wire_size = 0;
  float detail_matrix[6] = {1, 0, 0, 1, 0, 0};
  ZboMapSpec maps[6];  // texture, opacity, detail, detail opacity, bump, env
};

class ZboWriter {
 public:
  std::string bytes() const;
  void write(const std::string& file) const;

  uint16_t version = 0x116;
  uint16_t properties = 0;
  int frame_count = -1;  // the header's count when not derived from the frames
  std::vector<ZboFrameSpec> frames;
  ZboSkeletonSpec skeleton;
  std::vector<ZboMaterialSpec> materials;
  std::vector<std::string> references;  // names; empty: absent
};

// Fixture D: one leaf node over one static triangle (0,0,0), (1,0,0), (0,1,0); 142 bytes.
ZboWriter zbo_fixture_d();
// The identity bone matrix.
std::array<float, 12> zbo_identity_bone();
std::array<float, 12> zbo_translation_bone(float x, float y, float z);

// A skinned model: one leaf over one skinned group with texture coordinates and the given triangle
// list; skinned vertex i sits at points[i], bound with weight 1 to bone 0 (identity, one frame);
// texture vertex i refers to skinned vertex tv_vertex[i] with u = i, v = 0.
ZboWriter zbo_skinned(const std::vector<std::array<float, 3>>& points, const std::vector<uint32_t>& tv_vertex,
                      const std::vector<uint16_t>& indices);

std::string block_vertex_bytes(uint32_t magic, const std::vector<uint32_t>& numbers);

// Error, list, memory, string and file modules, the engine's logs and the ZBO module, in a
// temporary working folder.
class ZboRig {
 public:
  ZboRig();
  ~ZboRig();
  TempFolder folder;
  BoxCapture boxes;
  std::string history() const { return folder.read("history.txt").value_or(""); }
  std::string errors() const { return folder.read("error.txt").value_or(""); }
  bool reported(const std::string& text) const { return errors().find(text) != std::string::npos; }
  int error_count() const;
  // Tracked heap bytes in use, not counting the engine's message buffer (which only grows).
  int32_t used() const;

 private:
  IoLibrary library_{0};
};
