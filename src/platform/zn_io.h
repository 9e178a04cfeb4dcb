// File I/O: buffered files behind one record, with the read-only resource archive in front of the disk.
// Archive entries are found by either of their names, ignoring case, and read, seek and tell relative
// to the entry.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zn_error.h"

struct OS_FILE_STAT;

struct ZN_IO_CONFIG : ZN_MODULE_CONFIG {
  char* archive_name;   // relative to the current folder; null: no archive
  char* settings_name;  // the settings file's name, read when its path is first built
};

struct ZN_FILE {
  FILE* stream;           // for an archive entry, a stream on the archive itself
  char* name;             // as the caller passed it
  uint32_t open;
  int32_t archive_entry;  // 1-based entry of the table of content; 0 for a disk file
  uint32_t mode;          // ZN_IO_MODE_READ | ZN_IO_MODE_WRITE
};

constexpr uint32_t ZN_IO_MODE_READ = 1;
constexpr uint32_t ZN_IO_MODE_WRITE = 2;

constexpr uint32_t ZN_IO_ARCHIVE_MAGIC = 0xBABEFACE;
constexpr uint32_t ZN_IO_TRAILER_SIZE = 13;      // magic, table offset, entry count, table XOR byte
constexpr uint32_t ZN_IO_ENTRY_FIXED_SIZE = 13;  // data offset, size, unused word, data XOR byte
constexpr int32_t ZN_IO_DIR_SIZE = 260;
constexpr int32_t ZN_IO_FEOF_ENTRY = 16;         // zn_io_feof at the end of an archive entry

enum : int32_t {
  ZN_IO_ERR_MALLOC = 0,
  ZN_IO_ERR_OPEN = 1,
  ZN_IO_ERR_WRITE = 2,
  ZN_IO_ERR_READ = 3,
  ZN_IO_ERR_CLOSE = 4,
  ZN_IO_ERR_RENAME = 5,
  ZN_IO_ERR_REMOVE = 6,
  ZN_IO_ERR_NULL_FILE = 7,
  ZN_IO_ERR_NOT_CLOSED = 8,
  ZN_IO_ERR_RESOURCE_INIT = 9,
  ZN_IO_ERR_RESOURCE_MEMORY = 10,
  ZN_IO_ERR_RESOURCE_OPEN = 11,
  ZN_IO_ERR_INI_SECTION = 13,
  ZN_IO_ERR_INI_KEY = 14,
  ZN_IO_ERR_INI_SIZE = 15,
  ZN_IO_ERR_INI_MEMORY = 16,
  ZN_IO_ERR_BUFFER_SMALL = 17,
  ZN_IO_ERR_MODE = 18,
  ZN_IO_ERR_READ_ONLY = 19,
  ZN_IO_ERR_WRITE_ONLY = 20,
  ZN_IO_ERR_INI_MODE_NULL = 21,
  ZN_IO_ERR_INI_KEEP_OPEN = 22,
  ZN_IO_ERR_INI_KEEP_CLOSE = 23,
  ZN_IO_ERR_RESOURCE_PAST_END = 24,
  ZN_IO_ERR_RESOURCE_WRITE = 25,
  ZN_IO_ERR_8_3 = 26,
};

// 0 while zn_io_file_exists probes: a failed open is then not reported.
extern uint32_t zn_io_open_failure_report;

uint32_t zn_io_init(ZN_IO_CONFIG* config);
uint32_t zn_io_deinit();

ZN_FILE* zn_io_fopen(const char* name, const char* mode);
int32_t zn_io_fclose(ZN_FILE* file);
uint32_t zn_io_fread(void* buffer, uint32_t size, uint32_t count, ZN_FILE* file);
int32_t zn_io_fgetc(ZN_FILE* file);
char* zn_io_fgets(char* buffer, uint32_t size, ZN_FILE* file);
int32_t zn_io_fwrite(const void* buffer, uint32_t size, uint32_t count, ZN_FILE* file);  // -1: archive entry
int32_t zn_io_fputc(int character, ZN_FILE* file);
int32_t zn_io_fputs(const char* text, ZN_FILE* file);
int32_t zn_io_flush(ZN_FILE* file);
int32_t zn_io_fseek(ZN_FILE* file, int32_t offset, int32_t origin);
int32_t zn_io_ftell(ZN_FILE* file);
void zn_io_rewind(ZN_FILE* file);
int32_t zn_io_feof(ZN_FILE* file);
uint32_t zn_io_file_is_open(ZN_FILE* file);

// Option 1: through zn_io_fopen (result 1 archive entry, 2 disk file); option 2: disk only (bit 2).
uint32_t zn_io_file_exists(const char* name, uint8_t options);
void zn_io_current_dir_get(char* buffer, uint32_t size);
int32_t zn_io_fgetdir(const char* path, char* buffer, int32_t size);
uint32_t zn_io_file_copy(const char* destination, const char* source, uint8_t options);
char* zn_io_ext_replace(const char* name, const char* extension);  // tracked block, freed by the caller
uint32_t zn_io_bytes_read_get();
void zn_io_bytes_read_set(uint32_t value);
int32_t zn_io_stat(const char* path, OS_FILE_STAT* st);

ZN_FILE* zn_io_file_init();
uint32_t zn_io_file_deinit(ZN_FILE* file);
uint32_t zn_io_mode_parse(const char* mode);
uint32_t zn_io_path_8_3_check(const char* name);  // 1 when every component is 8.3

// Shared with the string-file layer.
int32_t zn_io_module_id();
ZN_IO_CONFIG* zn_io_config_get();
uint32_t zn_io_is_up();
const char* zn_io_current_dir();
// One line of a stream, byte by byte: LF, CR, CR LF and LF CR each end it and are not stored. Reads at
// most size - 1 characters and at most limit bytes (-1: no limit), unscrambling with xor_byte. The line
// end met is copied into ending (up to 2 bytes and a NUL). Returns the bytes consumed; 0 at the end.
int32_t zn_io_line_read(FILE* stream, char* buffer, uint32_t size, int64_t limit, uint8_t xor_byte, char* ending);
