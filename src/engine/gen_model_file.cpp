/*
 * Reads packed model files through a bounded reader and decodes the parts that both formats share.
 * After open has measured the file, read moves the position forward, while has checks a block's
 * size in advance without moving. The first failure sets failed, and later calls of read and has
 * return false without a further report. Map names are joined to the model's folder on the way
 * out.
 */
#include "gen_model_file.h"

#include <cctype>
#include <cstring>

#include "gen_info.h"
#include "zn_le.h"
#include "gen_zo2.h"
#include "zn_io.h"

namespace {
constexpr size_t kNameLimit = 200;
}

// The reader keeps the two string pointers, not copies, so both strings must outlive it. A length
// of zero or less becomes size 0, and then any non-empty read fails.
bool GEN_MODEL_READER::open(const char* file_name, const char* reader_name) {
  *this = GEN_MODEL_READER{};
  file = zn_io_fopen(file_name, "rb");
  if (file == nullptr) return false;
  name = file_name;
  who = reader_name;
  zn_io_fseek(file, 0, 2);
  const int32_t length = zn_io_ftell(file);
  zn_io_fseek(file, 0, 0);
  size = length > 0 ? static_cast<uint32_t>(length) : 0;
  return true;
}

bool GEN_MODEL_READER::read(void* buffer, uint32_t bytes) {
  if (failed) return false;
  // position does not pass size, so this subtraction cannot wrap, whereas position + bytes could.
  if (bytes > size - position) {
    gen_error("%s: file %s ends inside a block (%u bytes wanted at %u of %u)", who, name, bytes, position, size);
    failed = true;
    return false;
  }
  if (bytes > 0 && zn_io_fread(buffer, 1, bytes, file) != bytes) {
    gen_error("%s: cant read %u bytes at %u in %s", who, bytes, position, name);
    failed = true;
    return false;
  }
  position += bytes;
  return true;
}

// Takes 64 bits so that a caller can pass a count times a record size without wrapping it first.
bool GEN_MODEL_READER::has(uint64_t bytes) {
  if (failed) return false;
  if (bytes > size - position) {
    gen_error("%s: file %s is too short for its blocks (%llu bytes wanted at %u of %u)", who, name,
              static_cast<unsigned long long>(bytes), position, size);
    failed = true;
    return false;
  }
  return true;
}

void GEN_MODEL_READER::refuse(const char* why) {
  if (!failed) gen_error("%s: %s in file %s", who, why, name);
  failed = true;
}

void gen_model_wrong_version(const char* who, const char* kind, uint32_t version, const char* file_name,
                             uint32_t expected) {
  gen_error(
      "%s: wrong file version (0x%x) in file %s (expecting version 0x%x). HINT: try re-exporting this %s model with a "
      "newer version of the exporter, or maybe this programm version is older than the %s file you're trying to load "
      "(compare the version numbers).",
      who, version, file_name, expected, kind, kind);
}

void gen_model_material_head(const uint8_t* b, GEN_ZO2_MATERIAL* material) {
  material->red = b[0];
  material->green = b[1];
  material->blue = b[2];
  material->opacity = b[3];
  material->properties = b[4];
  // The floats start at offset 5 and so are unaligned; six more from offset 9 end at byte 33, the
  // size of the head.
  material->wire_size = zn_le_f32_get(b + 5);
  for (int k = 0; k < 6; ++k) material->detail_texture_matrix[k] = zn_le_f32_get(b + 9 + 4 * k);
}

void gen_model_material_no_textures(GEN_ZO2_MATERIAL* material) {
  // Texture number 0 is a valid slot, so -1 has to mark a missing map.
  material->texture = material->detail_texture = material->second_texture = material->env_texture =
      material->shadow_texture = -1;
  material->further_texture[0] = material->further_texture[1] = -1;
}

std::string gen_model_lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string gen_model_folder(const std::string& file_name) {
  const size_t slash = file_name.rfind('\\');
  return slash == std::string::npos ? std::string() : gen_model_lower(file_name.substr(0, slash + 1));
}

bool gen_model_name_from_file(GEN_MODEL_READER& reader, std::string* destination, const std::string& folder,
                              uint32_t* length, bool png_rule, const char* who) {
  uint8_t l = 0;
  *length = 0;
  if (!reader.read(&l, 1)) return false;
  *length = l;
  if (l == 0) {
    gen_error("%s: lenght cant be 0 in %s", who, reader.name);
    return false;
  }
  char bytes[256];
  if (!reader.read(bytes, l)) return false;
  if (folder.size() + l >= kNameLimit) {
    gen_error("%s: filename for a texture map or reference is too long in %s %i", who, reader.name, l);
    return false;
  }
  // One byte is just the NUL, so the entry is refused without a report.
  if (l < 2) return false;
  std::string name = gen_model_lower(std::string(bytes, strnlen(bytes, l)));
  if (png_rule) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(0, dot + 1) + "png";
  }
  // The stored path is dropped in favour of the folder given: with folder "models\" and png_rule
  // set, "Maps\Wall.TGA" becomes "models\wall.png".
  const size_t slash = name.rfind('\\');
  *destination = folder + (slash == std::string::npos ? name : name.substr(slash + 1));
  return true;
}
