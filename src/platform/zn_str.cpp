/*
 * Checks its arguments, does the work with the C runtime's string calls, and reports a refusal
 * through one shared error module before returning a failure value. zn_str_init has to run first,
 * because it supplies the module number and configuration that the error reports use. Blocks made
 * by zn_str_create go back through zn_str_destroy, while the editing functions work in the
 * caller's own memory and never grow it. The random functions stand apart from the text: they
 * share a single seed, so each draw changes what the next caller gets.
 */
#include "zn_str.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "os_ascii.h"
#include "zn_mem.h"

// The order follows the error codes 0 to 3 in the header, so a new message needs its code at the
// same position.
static const ZN_ERROR_TABLE str_messages[] = {
    "Could not malloc space",
    "String too big",
    "Trying to destroy a null string",
    "Passed a NULL string to string function.  Shame on you.",
};

static int32_t str_module = -1;
// Only the pointer is kept, so the configuration must stay valid for as long as errors can be
// raised.
static ZN_MODULE_CONFIG* str_config;

static uint32_t rand_seed = 1;

static void str_raise(int32_t code) { zn_error_raise(str_module, code, str_config); }

int32_t zn_str_init(ZN_MODULE_CONFIG* config) {
  str_config = config;
  str_module = zn_error_module_register("String", str_messages, std::size(str_messages));
  return 1;
}

int32_t zn_str_deinit() { return 1; }

int32_t zn_str_create(char** string, const char* text, uint16_t length) {
  if (string == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return 0;
  }
  if (length == 0 && text == nullptr) {
    *string = nullptr;
    return 0;
  }
  // Computed wide: a whole-text copy of 65535 characters or more must not wrap.
  size_t room = length != 0 ? length : std::strlen(text) + 1;
  // One byte more than room, so a terminator fits even when the text fills it. "abc" with length 2
  // takes 3 bytes and holds "ab"; with length 0 room is 4 and the block 5 bytes.
  auto* block = static_cast<char*>(zn_mem_malloc(room + 1));
  *string = block;
  if (block == nullptr) {
    str_raise(ZN_STR_ERR_MALLOC);
    return 0;
  }
  // A text shorter than the length asked for is copied up to its end, never read past it.
  size_t copied = text != nullptr ? strnlen(text, room) : 0;
  if (copied != 0) std::memcpy(block, text, copied);
  // Clears the whole tail, not just one byte: this ends a cut text and leaves an empty one when
  // text is null.
  std::memset(block + copied, 0, room + 1 - copied);
  return 1;
}

// The pointer comes by value, so the caller's copy still points at the freed block and must not be
// used again.
int32_t zn_str_destroy(char* string) {
  if (string == nullptr) {
    str_raise(ZN_STR_ERR_DESTROY_NULL);
    return 0;
  }
  zn_mem_free(string);
  return 1;
}

int32_t zn_str_copy(char* string, const char* text) {
  if (string == nullptr || text == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return 0;
  }
  size_t length = std::strlen(text);
  // A shorter copy also shrinks the room seen next time: after "xyz" replaces "abcdef", a text of
  // 4 characters is refused.
  if (length > std::strlen(string)) {
    str_raise(ZN_STR_ERR_TOO_BIG);
    return 0;
  }
  std::memcpy(string, text, length + 1);
  return 1;
}

int32_t zn_str_concat(char* string, const char* text) {
  if (string == nullptr || text == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return 0;
  }
  // The string's current length is the only room it is known to have.
  size_t have = std::strlen(string);
  size_t add = std::strlen(text);
  if (have + add > have) {
    str_raise(ZN_STR_ERR_TOO_BIG);
    return 0;
  }
  std::memcpy(string + have, text, add + 1);
  return 1;
}

int32_t zn_str_length(const char* text) {
  if (text == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return 0;
  }
  return static_cast<int32_t>(std::strlen(text));
}

// -1 also answers a null argument, but only that case raises an error.
int32_t zn_str_find(const char* text, const char* part) {
  if (text == nullptr || part == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return -1;
  }
  const char* at = std::strstr(text, part);
  return at != nullptr ? static_cast<int32_t>(at - text) : -1;
}

int32_t zn_str_upper(char* text) {
  if (text == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return 0;
  }
  os_ascii_upper_in_place(text);
  return 0;
}

int32_t zn_str_lower(char* text) {
  if (text == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return 0;
  }
  os_ascii_lower_in_place(text);
  return 0;
}

int32_t zn_str_trim(char* text) {
  if (text == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return 0;
  }
  // The loop stops at one character, so a text of spaces only keeps a single space here. The
  // leading pass then counts it and moves the terminator to the front, leaving an empty text.
  size_t length = std::strlen(text);
  while (length > 1 && text[length - 1] == ' ') text[--length] = 0;
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  if (lead != 0) std::memmove(text, text + lead, length - lead + 1);
  return 1;
}

// Call it repeatedly to split a text, which is used up on the way. "a,b" gives "a" and leaves "b",
// then gives "b" and leaves nothing, then returns null. A leading delimiter gives an empty token,
// not null.
char* zn_str_token_cut(char* text, char delimiter, char* output, int32_t size) {
  if (text == nullptr || output == nullptr || size <= 0 || delimiter == 0) {
    str_raise(ZN_STR_ERR_NULL);
    return nullptr;
  }
  output[0] = 0;
  if (text[0] == 0) return nullptr;
  const char* cut = std::strchr(text, delimiter);
  size_t token = cut != nullptr ? static_cast<size_t>(cut - text) : std::strlen(text);
  // A token longer than the output is cut to fit, and still taken off the text as a whole.
  size_t kept = token < static_cast<size_t>(size - 1) ? token : static_cast<size_t>(size - 1);
  // The token must be copied out before the rest is moved over it. Output must not overlap text.
  std::memcpy(output, text, kept);
  output[kept] = 0;
  const char* rest = cut != nullptr ? cut + 1 : text + token;
  // Source and target overlap, hence memmove; the extra byte carries the terminator along.
  std::memmove(text, rest, std::strlen(rest) + 1);
  return output;
}

// Null is printed as a word and raises no error. The text goes through "%s", so percent signs in
// it are printed as they are.
void zn_str_print(const char* text) { std::printf("%s", text != nullptr ? text : "(null)"); }

void zn_str_print_line(const char* text) { std::printf("%s\n", text != nullptr ? text : "(null)"); }

template <typename... Args>
static char* format_into(char* buffer, size_t size, const char* format, Args... args) {
  if (buffer == nullptr || size == 0) {
    str_raise(ZN_STR_ERR_NULL);
    return buffer;
  }
  // snprintf cuts and still terminates: 12345 in a buffer of 4 bytes becomes "123".
  std::snprintf(buffer, size, format, args...);
  return buffer;
}

char* zn_str_from_short(char* buffer, size_t size, int16_t value) { return format_into(buffer, size, "%hd", value); }
char* zn_str_from_ushort(char* buffer, size_t size, uint16_t value) { return format_into(buffer, size, "%hu", value); }
char* zn_str_from_int(char* buffer, size_t size, int32_t value) { return format_into(buffer, size, "%" PRId32, value); }
char* zn_str_from_uint(char* buffer, size_t size, uint32_t value) { return format_into(buffer, size, "%" PRIu32, value); }
char* zn_str_from_long(char* buffer, size_t size, int32_t value) { return format_into(buffer, size, "%" PRId32, value); }
char* zn_str_from_ulong(char* buffer, size_t size, uint32_t value) { return format_into(buffer, size, "%" PRIu32, value); }
char* zn_str_from_double(char* buffer, size_t size, double value) { return format_into(buffer, size, "%lf", value); }
char* zn_str_from_float(char* buffer, size_t size, float value) {
  return format_into(buffer, size, "%f", static_cast<double>(value));
}
char* zn_str_from_char(char* buffer, size_t size, char value) { return format_into(buffer, size, "%c", value); }
char* zn_str_from_uchar(char* buffer, size_t size, unsigned char value) { return format_into(buffer, size, "%c", value); }

// The readers are the runtime's: no error for text that holds no number, it reads as 0.
static const char* readable(const char* text) {
  if (text == nullptr) {
    str_raise(ZN_STR_ERR_NULL);
    return "";
  }
  return text;
}

// The cast keeps the low 16 bits, so "70000" reads as 4464.
int16_t zn_str_to_short(const char* text) { return static_cast<int16_t>(std::atoi(readable(text))); }
uint16_t zn_str_to_ushort(const char* text) { return static_cast<uint16_t>(std::atoi(readable(text))); }
int32_t zn_str_to_int(const char* text) { return static_cast<int32_t>(std::atoi(readable(text))); }
uint32_t zn_str_to_uint(const char* text) { return static_cast<uint32_t>(std::atoi(readable(text))); }
int32_t zn_str_to_long(const char* text) { return static_cast<int32_t>(std::atol(readable(text))); }
uint32_t zn_str_to_ulong(const char* text) { return static_cast<uint32_t>(std::atol(readable(text))); }
double zn_str_to_double(const char* text) { return std::atof(readable(text)); }
float zn_str_to_float(const char* text) { return static_cast<float>(std::atof(readable(text))); }

// Multiplies the seed by 16807 modulo 2^31 - 1 without 64-bit arithmetic, by splitting it into
// 16-bit halves. Since 2^31 leaves remainder 1, bits from 31 upwards are added back at the bottom.
// Seed 1 gives 16807, then 282475249, then 1622650073.
uint32_t zn_rand_get() {
  uint32_t s = rand_seed;
  uint32_t hi = (s >> 16) * 16807u;
  uint32_t lo = (s & 0xFFFFu) * 16807u;
  // The low 15 bits of hi belong below bit 31. The sum stays under 2^32 because the seed is under
  // 2^31. For seed 282475249, hi is 72438170 and lo 253600823, making x 1622647863.
  uint32_t x = lo + ((hi & 0x7FFFu) << 16);
  if (x > 0x7FFFFFFFu) x = (x & 0x7FFFFFFFu) + 1;
  // The remaining bits of hi count multiples of 2^31, each worth 1: here 2210, giving 1622650073.
  x = x + (hi >> 15);
  if (x > 0x7FFFFFFFu) x = (x & 0x7FFFFFFFu) + 1;
  rand_seed = x;
  return x;
}

uint32_t zn_rand_range(uint32_t n) {
  if (n == 0) return 0;
  // Results run from 0 to n - 1. With n = 1 the answer is 0, yet the seed still advances.
  return zn_rand_get() % n;
}

void zn_rand_seed_set(int32_t seed) {
  // Dropping the sign bit keeps the seed below 2^31, as zn_rand_get needs. Zero would yield zero
  // for ever, so 0 becomes 1, and so does -1, which masks to 2^31 - 1.
  uint32_t s = static_cast<uint32_t>(seed) & 0x7FFFFFFFu;
  // 2^31 - 1 is the generator's fixed point: it would repeat for ever.
  rand_seed = (s != 0 && s != 0x7FFFFFFFu) ? s : 1;
}

void zn_rand_init(int32_t seed) { zn_rand_seed_set(seed); }

// Gives the current state, which is also the last value drawn; passing it to zn_rand_seed_set
// later resumes the sequence from there.
uint32_t zn_rand_seed_get() { return rand_seed; }
