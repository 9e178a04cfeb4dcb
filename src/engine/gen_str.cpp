/*
 * Searches, compares, changes case and cuts tokens in NUL-terminated strings. The token functions
 * share one argument check, and gen_str_read_token combines them: it copies a token, steps past it
 * and moves the caller's text pointer on to the next one.
 */
#include "gen_str.h"

#include <cstring>

#include "gen_info.h"
#include "os_ascii.h"

namespace {

bool text_and_delimiters(const char* text, const char* delimiters) {
  if (delimiters == nullptr || *delimiters == 0) {
    gen_error("gen_str_get_token: delimiters cant be null");
    return false;
  }
  if (text == nullptr) {
    gen_error("gen_str_get_token: str cant be null");
    return false;
  }
  return true;
}

}  // namespace

int32_t gen_str_find(const char* text, const char* pattern) {
  // A missing GL string arrives here as null: treat it as empty.
  if (text == nullptr || pattern == nullptr || *text == 0 || *pattern == 0) return -1;
  const char* hit = std::strstr(text, pattern);
  return hit == nullptr ? -1 : static_cast<int32_t>(hit - text);
}

void gen_str_to_lower(char* text) {
  if (text == nullptr) return;
  os_ascii_lower_in_place(text);
}

void gen_str_to_upper(char* text) {
  if (text == nullptr) return;
  os_ascii_upper_in_place(text);
}

bool gen_str_equal(const char* a, const char* b) {
  // Two null strings are equal; a null and an empty string are not.
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

bool gen_str_equal_no_case(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return os_ascii_equal_nocase(a, b);
}

int32_t gen_str_find_last_char(const char* text, char character) {
  if (text == nullptr) return -1;
  int32_t found = -1;
  for (int32_t i = 0; text[i]; ++i) {
    if (text[i] == character) found = i;
  }
  return found;
}

int32_t gen_str_get_token(const char* text, const char* delimiters, char* destination, size_t capacity) {
  if (!text_and_delimiters(text, delimiters)) return 0;
  if (destination == nullptr || capacity == 0) {
    gen_error("gen_str_get_token: result cant be null");
    return 0;
  }
  size_t length = std::strcspn(text, delimiters);
  // One byte is kept for the NUL: "abc" with a capacity of 3 is cut to "ab", and 2 is returned.
  if (length >= capacity) {
    gen_error("gen_str_get_token: token too long (%zu bytes, room for %zu)", length, capacity - 1);
    length = capacity - 1;
  }
  std::memcpy(destination, text, length);
  destination[length] = 0;
  return static_cast<int32_t>(length);
}

int32_t gen_str_skip_delimiters(const char* text, const char* delimiters) {
  if (!text_and_delimiters(text, delimiters)) return 0;
  return static_cast<int32_t>(std::strspn(text, delimiters));
}

// Returns the number of characters skipped after the token, not the token's length. With token
// delimiter " " and skip " =", the text "name = value" yields "name", moves on to "value" and
// returns 2.
int32_t gen_str_read_token(const char** text, const char* token_delimiters, const char* skip, char* destination,
                           size_t capacity) {
  if (text == nullptr || *text == nullptr) {
    gen_error("gen_str_get_token: str cant be null");
    return 0;
  }
  gen_str_get_token(*text, token_delimiters, destination, capacity);
  // Move past the whole token even when it was cut to fit the destination.
  const char* p = *text + std::strcspn(*text, token_delimiters ? token_delimiters : "");
  // Steps over the delimiter that ended the token, but stays on the NUL at the end of the text.
  if (*p) ++p;
  const int32_t skipped = gen_str_skip_delimiters(p, skip);
  *text = p + skipped;
  return skipped;
}
