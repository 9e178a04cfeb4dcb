// String files: INI-style texts of [section] headers and key=value lines, read through the file I/O
// module (so they may come from the resource archive) and rewritten on disk without ever losing the
// old content.
#pragma once

#include <cstdint>

#include "zn_io.h"

struct ZN_IO_INI_CACHE {
  ZN_FILE* file;
  char* last_section;  // the section found last in this file, null at first
  int32_t position;    // just after that section's header line
};

// Modes of zn_io_ini_set_mode (low byte).
enum : int16_t {
  KEEP_OPEN = 1,
  KEEP_CLOSE = 2,
  ZN_IO_INI_KEY_REPORTS_OFF = 4,
  ZN_IO_INI_KEY_REPORTS_TOGGLE = 8,
  ZN_IO_INI_SECTION_REPORTS_OFF = 16,
  ZN_IO_INI_SECTION_REPORTS_TOGGLE = 32,
};

constexpr int32_t ZN_IO_INI_LINE_SIZE = 255;

// Copies up to size characters of the value and a terminator: the buffer holds size + 1 bytes.
int32_t zn_io_ini_get_string(const char* section, const char* key, char* buffer, int32_t size, const char* file_name);
int32_t zn_io_ini_get_int(const char* section, const char* key, int32_t* value, const char* file_name);
// An integer key the file may leave out: read without the key-not-found report; false, the value
// untouched, when the key is missing.
bool zn_io_ini_get_int_optional(const char* section, const char* key, int32_t* value, const char* file_name);
int32_t zn_io_ini_get_float(const char* section, const char* key, float* value, const char* file_name);
int32_t zn_io_ini_last_failed(int32_t query);
int32_t zn_io_ini_set_mode(const char* file_name, int16_t mode);

int32_t zn_io_ini_set_string(const char* section, const char* key, const char* value, const char* file_name);
int32_t zn_io_ini_set_int(const char* section, const char* key, int32_t value, const char* file_name);
int32_t zn_io_ini_set_float(const char* section, const char* key, float value, const char* file_name);
int32_t zn_io_ini_set_in_place(const char* section, const char* key, const char* value, const char* file_name);

const char* zn_io_config_path_get();

// Called by zn_io_deinit: the kept files were closed with the other leftovers; drops the cache and the
// settings path.
void zn_io_ini_deinit();
