// Strings: heap copies of texts in tracked blocks, a few in-place text operations and the conversions
// between numbers and text. Random numbers: one global minimal-standard generator (16807, 2^31 - 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zn_error.h"

enum : int32_t {
  ZN_STR_ERR_MALLOC = 0,
  ZN_STR_ERR_TOO_BIG = 1,
  ZN_STR_ERR_DESTROY_NULL = 2,
  ZN_STR_ERR_NULL = 3,
};

int32_t zn_str_init(ZN_MODULE_CONFIG* config);
int32_t zn_str_deinit();

// Length 0 copies the whole text: the block then holds the text and two terminators. A null text
// gives an empty text with room for length characters. Null text and length 0: *string = null, 0.
int32_t zn_str_create(char** string, const char* text, uint16_t length);
int32_t zn_str_destroy(char* string);
// Copies text in only when it is no longer than string's current text (the only measure of its room).
int32_t zn_str_copy(char* string, const char* text);
int32_t zn_str_concat(char* string, const char* text);
int32_t zn_str_length(const char* text);
int32_t zn_str_find(const char* text, const char* part);  // offset, -1 when absent
int32_t zn_str_upper(char* text);
int32_t zn_str_lower(char* text);
int32_t zn_str_trim(char* text);  // spaces at both ends; 1, or 0 for a null text
// Moves the text before the first delimiter into output (at most size - 1 characters and a
// terminator) and the rest behind the delimiter to the front of text. Returns output, or 0.
char* zn_str_token_cut(char* text, char delimiter, char* output, int32_t size);
void zn_str_print(const char* text);
void zn_str_print_line(const char* text);

// Number to text into a buffer of size bytes (cut to fit); each returns the buffer.
char* zn_str_from_short(char* buffer, size_t size, int16_t value);
char* zn_str_from_ushort(char* buffer, size_t size, uint16_t value);
char* zn_str_from_int(char* buffer, size_t size, int32_t value);
char* zn_str_from_uint(char* buffer, size_t size, uint32_t value);
char* zn_str_from_long(char* buffer, size_t size, int32_t value);
char* zn_str_from_ulong(char* buffer, size_t size, uint32_t value);
char* zn_str_from_double(char* buffer, size_t size, double value);
char* zn_str_from_float(char* buffer, size_t size, float value);
char* zn_str_from_char(char* buffer, size_t size, char value);
char* zn_str_from_uchar(char* buffer, size_t size, unsigned char value);

int16_t zn_str_to_short(const char* text);
uint16_t zn_str_to_ushort(const char* text);
int32_t zn_str_to_int(const char* text);
uint32_t zn_str_to_uint(const char* text);
int32_t zn_str_to_long(const char* text);
uint32_t zn_str_to_ulong(const char* text);
double zn_str_to_double(const char* text);
float zn_str_to_float(const char* text);

uint32_t zn_rand_get();                // next value, 1 to 2^31 - 2
uint32_t zn_rand_range(uint32_t n);    // zn_rand_get() % n; 0 for n = 0 without drawing
void zn_rand_seed_set(int32_t seed);
void zn_rand_init(int32_t seed);
uint32_t zn_rand_seed_get();
