// Writers of ZO2 model files for the model, drawing and collision tests, and the engine modules
// those tests run on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "box_capture.h"
#include "io_fixture.h"

using Vec3 = std::array<float, 3>;

struct Zo2FaceGroupSpec {
  uint8_t properties = 0;  // bit 0 strip
  uint16_t num_vertices = 0;
  uint32_t vertices = 0;
  uint32_t normals = 0;
  uint32_t colours = 0;
  uint32_t texture_coordinates = 0;
  uint32_t skin = 0;  // offset of the face group's skin stream
};

struct Zo2MaterialGroupSpec {
  uint8_t properties = 0;  // bit 0 normals, bit 1 texture coordinates, bit 2 colours
  uint16_t material = 0;
  std::vector<Zo2FaceGroupSpec> faces;
};

struct Zo2MapSpec {
  float amount = 0;
  std::string name;     // empty: absent (length 1)
  int length = -1;      // the length byte when not derived from the name
};

struct Zo2MaterialSpec {
  uint8_t red = 255, green = 255, blue = 255, opacity = 255, properties = 0;
  float wire_size = 0;
  float detail_matrix[6] = {1, 0, 0, 1, 0, 0};
  Zo2MapSpec maps[7];  // texture, opacity, detail, detail opacity, bump, env, shadow
};

struct Zo2ObjectSpec {
  uint16_t name_offset = 0;
  float sphere[4] = {0, 0, 0, 1000};
  std::vector<Zo2MaterialGroupSpec> groups;
};

struct Zo2ReferenceSpec {
  uint8_t properties = 0;
  uint16_t object = 0;
  uint16_t matrix = 0;
  uint16_t name_offset = 0;
};

// Lays out a ZO2 file: every count of the header follows the blocks unless overridden.
class Zo2Writer {
 public:
  // Appends 16-byte vertex entries (x, y, z, 0); returns the offset of the first.
  uint32_t vertices(const std::vector<Vec3>& points);
  // Appends 16-byte entries of four u32 values; returns the offset of the first.
  uint32_t colours(const std::vector<std::array<uint32_t, 4>>& values);
  uint16_t name(const std::string& text);  // offset in the text block
  uint16_t matrix(const std::array<float, 16>& m, float max_scale = 1.0f);
  uint16_t identity_matrix();
  uint16_t translation(float x, float y, float z);
  uint16_t object(const std::string& name, std::vector<Zo2MaterialGroupSpec> groups);
  uint16_t reference(uint16_t object, uint16_t matrix, const std::string& name, uint8_t properties = 0);
  // One object with one triangle list of these points, placed by the identity (or a given matrix).
  uint16_t triangles(const std::string& object_name, const std::string& reference_name,
                     const std::vector<Vec3>& points, uint16_t matrix_number = 0xFFFF);

  std::string bytes() const;
  void write(const std::string& file) const;

  uint16_t version = 0x110;
  uint16_t properties = 0;
  int collision_spheres = 0;
  int text_size_override = -1;
  std::vector<Zo2ReferenceSpec> references;
  std::vector<std::pair<std::array<float, 16>, float>> matrices;
  std::vector<Zo2ObjectSpec> objects;
  std::vector<Zo2MaterialSpec> materials;
  std::string vertex_data;
  std::string skeletal_data;
  std::string text;
};

// Fixture A: one upward triangle (-1,0,-1), (-1,0,2), (2,0,-1), no materials, object "tri", reference "ref".
Zo2Writer zo2_fixture_a();

// One skin record of a skeletal block, starting at block offset `at` (a multiple of 16): bone numbers,
// (position, normal) offsets and per bone the eight pre-weighted floats.
std::string skin_record(uint32_t at, const std::vector<uint32_t>& bones,
                        const std::vector<std::pair<uint32_t, uint32_t>>& references,
                        const std::vector<std::array<float, 8>>& vectors);

// A face group's skin stream. Counts and sizes of -1 are the true ones; others are written as given.
struct SkinWeightSpec {
  uint32_t slot;  // in the group's bone list
  std::array<float, 8> vector;  // pre-weighted position and normal
};
struct SkinVertexSpec {
  std::vector<SkinWeightSpec> weights;
  std::array<float, 4> uv;
  int64_t weight_count = -1;
};
struct SkinBatchSpec {
  std::vector<SkinVertexSpec> vertices;
  int64_t quadwords = -1;
  int64_t count = -1;
};
struct SkinGroupSpec {
  std::vector<uint32_t> bones;
  std::vector<SkinBatchSpec> batches;
  int64_t bone_count = -1;
  int64_t batch_count = -1;
};
// The stream as it lies at offset `at` of the vertex data (the batches align to 16 from its start).
std::string skin_stream(uint32_t at, const std::vector<SkinGroupSpec>& groups, int64_t group_count = -1);

// Fixture B: fixture A skinned by one bone, with normals (0, 1, 0); its vertices at 0, 16, 32, normals at 48.
Zo2Writer zo2_fixture_b();

struct ZafAnimationSpec {
  std::string name;
  uint16_t start, end;
};
// A ZAF file; matrices[f][b] is the 4x4 column-order matrix of bone b in frame f (stored as 12 floats).
std::string zaf_bytes(const std::vector<ZafAnimationSpec>& animations,
                      const std::vector<std::vector<std::array<float, 16>>>& matrices, uint16_t version = 0x100);
std::array<float, 16> translation_matrix(float x, float y, float z);

// A plain 8-bit RGB PNG of w x h pixels, all of one colour.
void png_write_solid(const std::string& name, int w, int h, std::array<uint8_t, 3> rgb);
// The same with the left half of each row in one colour and the right half in another.
void png_write_halves(const std::string& name, int w, int h, std::array<uint8_t, 3> left,
                      std::array<uint8_t, 3> right);

// Error, list, memory, string and file modules, then the model store; a temporary working folder.
class ModelRig {
 public:
  ModelRig();
  ~ModelRig();
  TempFolder folder;
  std::string history() const { return folder.read("history.txt").value_or(""); }
  std::string errors() const { return folder.read("error.txt").value_or(""); }
  bool reported(const std::string& text) const { return errors().find(text) != std::string::npos; }
  // How many engine errors the log holds.
  int error_count() const;
  // Tracked heap bytes in use, not counting the engine's message buffer (which only grows).
  int32_t used() const;

 private:
  IoLibrary library_{0};
};
