// Stands in until the string-file module is built.
#include "zn_io_ini.h"

int32_t zn_io_ini_set_int(const char*, const char*, int32_t, const char*) { return 0; }
const char* zn_io_config_path_get() { return nullptr; }
