// Reading of the engine's packed model files (ZO2 and ZBO): a bounded reader over the open file and
// the name entries of texture maps and references.
#pragma once

#include <cstdint>
#include <string>

struct GEN_ZO2_MATERIAL;
struct ZN_FILE;

// A read past the file's end or a block bigger than what is left stops the load: `failed` is set
// and the report names the reader (`who`) and the file.
struct GEN_MODEL_READER {
  ZN_FILE* file = nullptr;
  const char* name = "";
  const char* who = "";
  uint32_t size = 0;
  uint32_t position = 0;
  bool failed = false;

  bool open(const char* file_name, const char* reader_name);  // false: not opened (nothing reported)
  bool read(void* buffer, uint32_t bytes);
  bool has(uint64_t bytes);
  void refuse(const char* why);
};

std::string gen_model_lower(std::string text);
// The report of a file of another version, worded alike for every model format (`kind`: ZO2, ZBO).
void gen_model_wrong_version(const char* who, const char* kind, uint32_t version, const char* file_name,
                             uint32_t expected);
// A material record opens alike in both formats: colour, opacity, properties, wire size and the
// detail map's matrix, in GEN_MODEL_MATERIAL_HEAD_SIZE bytes; the map entries follow.
constexpr uint32_t GEN_MODEL_MATERIAL_HEAD_SIZE = 33;
void gen_model_material_head(const uint8_t* b, GEN_ZO2_MATERIAL* material);
// No map of the material has a texture yet.
void gen_model_material_no_textures(GEN_ZO2_MATERIAL* material);
// The folder of a model file name: up to and including its last backslash, lower case.
std::string gen_model_folder(const std::string& file_name);
// One name entry (u8 length L with the NUL, then L bytes). False when the name is absent, empty
// (reported) or too long (reported); the entry's bytes are consumed in every case.
bool gen_model_name_from_file(GEN_MODEL_READER& reader, std::string* destination, const std::string& folder,
                              uint32_t* length, bool png_rule, const char* who);
