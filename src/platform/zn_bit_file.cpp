/*
 * Picture readers start with a load call that clears the record and pulls the whole file into one
 * tracked block, which the caller then owns. Readers that meet an unsupported variant report it
 * through the refusal message, and finished pictures can have their blocks named after the file.
 */
#include "zn_bit_file.h"

#include <cstdio>
#include <cstring>

#include "zn_bit.h"
#include "zn_bit_dsp.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_mem.h"
#include "zn_pal.h"

int32_t zn_bit_file_read(const char* file_name, uint8_t** data, size_t* length) {
  *data = nullptr;
  *length = 0;
  ZN_FILE* file = zn_io_fopen(file_name, "rb");
  if (file == nullptr) return 0;
  int32_t result = 0;
  if (zn_io_fseek(file, 0, SEEK_END) == 0) {
    const int32_t size = zn_io_ftell(file);
    zn_io_fseek(file, 0, SEEK_SET);
    if (size >= 0) {
      // An empty file still gets a one-byte block, so a null buffer here always means that memory
      // ran out.
      auto* buffer = static_cast<uint8_t*>(zn_mem_malloc(size > 0 ? static_cast<size_t>(size) : 1));
      if (buffer != nullptr) {
        if (zn_io_fread(buffer, 1, static_cast<uint32_t>(size), file) == static_cast<uint32_t>(size)) {
          *data = buffer;
          *length = static_cast<size_t>(size);
          result = 1;
        } else {
          // After a short read the outputs stay null and 0, leaving the caller nothing to free.
          zn_mem_free(buffer);
        }
      }
    }
  }
  zn_io_fclose(file);
  return result;
}

int32_t zn_bit_file_load(ZN_BITMAP* bitmap, const char* file_name, uint8_t** data, size_t* length) {
  if (bitmap == nullptr) return 0;
  std::memset(bitmap, 0, sizeof(*bitmap));
  return zn_bit_file_read(file_name, data, length);
}

void zn_bit_file_refuse(const char* kind, const char* file_name) {
  std::snprintf(zn_error_detail_text, sizeof(zn_error_detail_text), "%s format not supported yet. (File %s)", kind,
                file_name);
  zn_bit_dsp_box(zn_error_detail_text);
}

void zn_bit_file_names(const char* file_name, void* pixels, void* palette) {
  if (!zn_bit_dsp_names_on()) return;
  if (pixels != nullptr) zn_mem_name(pixels, file_name);
  if (palette != nullptr) {
    zn_mem_name(palette, file_name);
    // The colour table is a block of its own, so it is named separately from the palette record.
    zn_mem_name(static_cast<ZN_PALETTE*>(palette)->color, file_name);
  }
}
