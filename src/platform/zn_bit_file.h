// Whole-file reads and the refusal message shared by the picture readers and writer.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZN_BITMAP;
struct ZN_FILE;

// Reads the whole file opened by name ("rb", archive or disk) into a tracked block; 0 when it cannot
// be opened (the file module reports that) or read.
int32_t zn_bit_file_read(const char* file_name, uint8_t** data, size_t* length);
// The start of every picture reader: the picture is cleared, so a refusal leaves nothing behind to free,
// and the whole file is read; 0 when there is no picture to fill or no file to read.
int32_t zn_bit_file_load(ZN_BITMAP* bitmap, const char* file_name, uint8_t** data, size_t* length);
// Writes "<kind> format not supported yet. (File <name>)" into the error detail text and shows it.
void zn_bit_file_refuse(const char* kind, const char* file_name);
// Names a picture's blocks after its file when the display asks for block names.
void zn_bit_file_names(const char* file_name, void* pixels, void* palette);
