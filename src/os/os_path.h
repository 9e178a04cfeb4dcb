// Disk paths: the program's names use '\' and were written for a case-insensitive file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct OS_FILE_STAT {
  int64_t size;
  int64_t mtime;   // seconds since 1970
  int32_t is_dir;
};

// '\' becomes '/'; each component missing under its exact name is taken from the folder's entry that
// matches ignoring ASCII case (the byte-wise smallest of several). The first component found under
// neither, and everything after it, stay as given, so a write creates the file in the given case.
std::string os_path_disk(std::string_view name);
// The current folder, ending in '/'.
bool os_path_cwd(std::string* out);

FILE* os_file_open(const char* name, const char* mode);  // a 't' in the mode is dropped
int os_file_remove(const char* name);
int os_file_rename(const char* from, const char* to);
int os_file_stat(const char* name, OS_FILE_STAT* st);     // 0, or -1
