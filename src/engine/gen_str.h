// String helpers of the engine; texts are NUL-terminated byte strings.
#pragma once

#include <cstddef>
#include <cstdint>

int32_t gen_str_find(const char* text, const char* pattern);
void gen_str_to_lower(char* text);
void gen_str_to_upper(char* text);
bool gen_str_equal(const char* a, const char* b);
bool gen_str_equal_no_case(const char* a, const char* b);
int32_t gen_str_find_last_char(const char* text, char character);
// The destination holds capacity bytes; a longer token is cut to fit and reported.
int32_t gen_str_get_token(const char* text, const char* delimiters, char* destination, size_t capacity);
int32_t gen_str_skip_delimiters(const char* text, const char* delimiters);
int32_t gen_str_read_token(const char** text, const char* token_delimiters, const char* skip, char* destination,
                           size_t capacity);
