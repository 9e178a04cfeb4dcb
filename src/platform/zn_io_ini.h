// String files: INI-style texts of [section] headers and key=value lines.
#pragma once

#include <cstdint>

int32_t zn_io_ini_set_int(const char* section, const char* key, int32_t value, const char* file_name);
const char* zn_io_config_path_get();
