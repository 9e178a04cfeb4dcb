/*
 * Checks the string helpers and the zn_rand generator against exact results, including the error
 * code left by refused calls. The string tests run on a live memory module, so they can compare
 * its used-byte count before and after a create or destroy. Most failure checks first set the
 * global zn_error_current_code to -1, which shows whether the call itself wrote a code. The
 * generator tests need no module and drive one shared seed, so each sets the seed before reading
 * values.
 */
#include "zn_str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zn_list.h"
#include "zn_mem.h"

namespace {

// Start order matters to teardown: the string module goes down first, then memory, then the list
// module, the reverse of the order they came up in. The error module is only started.
class StrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zn_error_init(&quiet_);
    zn_list_init(&quiet_);
    ASSERT_EQ(zn_mem_init(&mem_config_), 1);
    zn_str_init(&quiet_);
  }
  void TearDown() override {
    zn_str_deinit();
    EXPECT_EQ(zn_mem_deinit(), 1);
    zn_list_deinit();
  }
  ZN_MODULE_CONFIG quiet_{0};
  ZN_MEM_CONFIG mem_config_{{0}, 1 << 20};
};

TEST_F(StrTest, CreateCopiesWholeTextsPartsAndEmptyRoom) {
  // Each allocation adds its bookkeeping to the used count: one memory element and one list node
  // besides the bytes asked for.
  constexpr int32_t kRecord = static_cast<int32_t>(sizeof(ZN_MEM_ELE) + sizeof(ZN_LIST_NODE));
  const int32_t used = zn_mem_used_get();
  char* s = nullptr;
  ASSERT_EQ(zn_str_create(&s, nullptr, 20), 1);
  EXPECT_STREQ(s, "");
  // Room for 20 characters costs 21 bytes, the extra one being the terminator.
  EXPECT_EQ(zn_mem_used_get(), used + 21 + kRecord);
  zn_str_destroy(s);

  // A whole copy carries two terminators.
  ASSERT_EQ(zn_str_create(&s, "abc", 0), 1);
  // Five bytes are compared because a string comparison would stop at the first terminator and
  // miss the second.
  EXPECT_EQ(std::memcmp(s, "abc\0\0", 5), 0);
  EXPECT_EQ(zn_mem_used_get(), used + 5 + kRecord);
  zn_str_destroy(s);

  ASSERT_EQ(zn_str_create(&s, "abcdef", 3), 1);
  EXPECT_STREQ(s, "abc");
  zn_str_destroy(s);

  // A text shorter than the length asked for is read to its end only.
  char* short_text = static_cast<char*>(zn_mem_malloc(3));
  // The block holds exactly "hi" and its terminator, so reading all 40 characters asked for would
  // run past it.
  std::memcpy(short_text, "hi", 3);
  ASSERT_EQ(zn_str_create(&s, short_text, 40), 1);
  EXPECT_STREQ(s, "hi");
  zn_str_destroy(s);
  zn_mem_free(short_text);

  // The pointer starts out non-null to prove that a refused create overwrites it with null.
  s = reinterpret_cast<char*>(1);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_str_create(&s, nullptr, 0), 0);
  EXPECT_EQ(s, nullptr);
  // Null text with length 0 fails quietly: the result is 0 but the error code stays untouched.
  EXPECT_EQ(zn_error_current_code, -1);
  EXPECT_EQ(zn_mem_used_get(), used);

  EXPECT_EQ(zn_str_destroy(nullptr), 0);
  EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_DESTROY_NULL);
}

// The limit is the length of the text now in the buffer, not the size of its block. After "q"
// replaces "xyz" the room has shrunk to one character, so even "r" cannot be appended, though the
// block was made for "abc". A refused call leaves the text as it was.
TEST_F(StrTest, CopyAndConcatOnlyFitTheCurrentLength) {
  char* s = nullptr;
  ASSERT_EQ(zn_str_create(&s, "abc", 0), 1);
  EXPECT_EQ(zn_str_copy(s, "xyz"), 1);
  EXPECT_STREQ(s, "xyz");
  zn_error_current_code = -1;
  EXPECT_EQ(zn_str_copy(s, "wxyz"), 0);
  EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_TOO_BIG);
  EXPECT_STREQ(s, "xyz");
  EXPECT_EQ(zn_str_copy(s, "q"), 1);
  EXPECT_STREQ(s, "q");
  // Only an empty text ever fits behind the current text.
  EXPECT_EQ(zn_str_concat(s, ""), 1);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_str_concat(s, "r"), 0);
  EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_TOO_BIG);
  EXPECT_STREQ(s, "q");
  zn_str_destroy(s);
}

TEST_F(StrTest, InPlaceOperationsTable) {
  struct Case {
    const char* input;
    int32_t (*op)(char*);
    const char* expected;
  };
  // Trim removes spaces only, so a leading tab stays. The case changes touch ASCII letters and
  // leave bytes such as 0xE9 and 0xC9 alone.
  const std::vector<Case> cases = {
      {"  ab cd  ", zn_str_trim, "ab cd"},
      {"", zn_str_trim, ""},
      {" ", zn_str_trim, ""},
      {"   ", zn_str_trim, ""},
      {"x", zn_str_trim, "x"},
      {"\tx ", zn_str_trim, "\tx"},
      {"MiXed 1\xE9", zn_str_upper, "MIXED 1\xE9"},
      {"MiXed 1\xC9", zn_str_lower, "mixed 1\xC9"},
  };
  for (const Case& c : cases) {
    // The operations write into their argument, so each case works on its own copy of the literal.
    std::string text = c.input;
    c.op(text.data());
    EXPECT_STREQ(text.c_str(), c.expected) << "'" << c.input << "'";
  }
  for (auto op : {zn_str_trim, zn_str_upper, zn_str_lower}) {
    zn_error_current_code = -1;
    EXPECT_EQ(op(nullptr), 0);
    EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_NULL);
  }
}

TEST_F(StrTest, FindAndLength) {
  EXPECT_EQ(zn_str_find("abcabc", "abc"), 0);
  // The result is a zero-based offset: "bc" starts at index 3 of "xxabc". Null arguments share the
  // -1 of a text not found, but also set the error code.
  EXPECT_EQ(zn_str_find("xxabc", "bc"), 3);
  EXPECT_EQ(zn_str_find("abc", "d"), -1);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_str_find(nullptr, "a"), -1);
  EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_NULL);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_str_find("a", nullptr), -1);
  EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_NULL);
  EXPECT_EQ(zn_str_length("four"), 4);
}

TEST_F(StrTest, TokenCutMovesTheFirstTokenOut) {
  struct Case {
    const char* text;
    char delimiter;
    int32_t size;
    bool result;
    const char* token;
    const char* rest;
  };
  // The source text is shortened in place to what follows the delimiter. With size 4 the token
  // keeps three characters and a terminator; the rest of "toolong" is dropped, not left for the
  // next cut. An empty text returns null yet still empties the output.
  const std::vector<Case> cases = {
      {"ab,cd,ef", ',', 16, true, "ab", "cd,ef"},
      {",cd", ',', 16, true, "", "cd"},
      {"last", ',', 16, true, "last", ""},
      {"toolong,x", ',', 4, true, "too", "x"},
      {"", ',', 16, false, "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    char out[16] = "junk";
    char* r = zn_str_token_cut(text.data(), c.delimiter, out, c.size);
    EXPECT_EQ(r != nullptr, c.result) << c.text;
    EXPECT_STREQ(out, c.token) << c.text;
    EXPECT_STREQ(text.c_str(), c.rest) << c.text;
  }
  char text[] = "a,b";
  char out[8];
  // Each row spoils one argument: text, output, size or delimiter. All four give the same error,
  // and the text must survive them unchanged.
  for (auto [t, d, o, n] : {std::tuple<char*, char, char*, int32_t>{nullptr, ',', out, 8},
                            {text, ',', nullptr, 8},
                            {text, ',', out, 0},
                            {text, '\0', out, 8}}) {
    zn_error_current_code = -1;
    EXPECT_EQ(zn_str_token_cut(t, d, o, n), nullptr);
    EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_NULL);
  }
  EXPECT_STREQ(text, "a,b");
}

TEST_F(StrTest, NumberConversionsRoundTripAndCutToTheBuffer) {
  char buffer[32];
  EXPECT_STREQ(zn_str_from_short(buffer, sizeof(buffer), -32768), "-32768");
  EXPECT_STREQ(zn_str_from_ushort(buffer, sizeof(buffer), 65535), "65535");
  // The literal 2147483648 does not fit an int, so the smallest value is written as a difference.
  EXPECT_STREQ(zn_str_from_int(buffer, sizeof(buffer), -2147483647 - 1), "-2147483648");
  EXPECT_STREQ(zn_str_from_uint(buffer, sizeof(buffer), 4294967295u), "4294967295");
  EXPECT_STREQ(zn_str_from_long(buffer, sizeof(buffer), -7), "-7");
  EXPECT_STREQ(zn_str_from_ulong(buffer, sizeof(buffer), 7), "7");
  EXPECT_STREQ(zn_str_from_double(buffer, sizeof(buffer), 1.5), "1.500000");
  EXPECT_STREQ(zn_str_from_float(buffer, sizeof(buffer), -0.25f), "-0.250000");
  EXPECT_STREQ(zn_str_from_char(buffer, sizeof(buffer), 'q'), "q");
  EXPECT_STREQ(zn_str_from_uchar(buffer, sizeof(buffer), 'Q'), "Q");
  char small[4];
  // In fixed notation 1e300 has 301 digits; a four-byte buffer keeps the first three and the
  // terminator.
  EXPECT_STREQ(zn_str_from_double(small, sizeof(small), 1e300), "100");

  // Parsing skips leading spaces and stops at the first character that does not belong to the
  // number. Text without digits gives 0, as null does, but only null is checked to raise an error.
  EXPECT_EQ(zn_str_to_short("-12x"), -12);
  EXPECT_EQ(zn_str_to_ushort("65535"), 65535);
  EXPECT_EQ(zn_str_to_int(" 42"), 42);
  EXPECT_EQ(zn_str_to_uint("7"), 7u);
  EXPECT_EQ(zn_str_to_long("-99"), -99);
  EXPECT_EQ(zn_str_to_ulong("99"), 99u);
  EXPECT_DOUBLE_EQ(zn_str_to_double("2.5e1"), 25.0);
  EXPECT_FLOAT_EQ(zn_str_to_float("0.125"), 0.125f);
  EXPECT_EQ(zn_str_to_int("none"), 0);
  zn_error_current_code = -1;
  EXPECT_EQ(zn_str_to_int(nullptr), 0);
  EXPECT_EQ(zn_error_current_code, ZN_STR_ERR_NULL);
}

TEST(RandTest, KnownValuesAndSeedRules) {
  zn_rand_seed_set(1);
  EXPECT_EQ(zn_rand_get(), 16807u);
  EXPECT_EQ(zn_rand_get(), 282475249u);
  EXPECT_EQ(zn_rand_get(), 1622650073u);

  // 2^31 - 1 would repeat for ever, so it is taken as 1 like 0.
  for (int32_t seed : {0, static_cast<int32_t>(0x80000000u), 0x7FFFFFFF, static_cast<int32_t>(0xFFFFFFFFu)}) {
    zn_rand_seed_set(seed);
    EXPECT_EQ(zn_rand_seed_get(), 1u) << seed;
  }
  // The top bit is dropped before the seed is judged: 0x80000005 becomes 5, and in the loop above
  // 0x80000000 becomes 0 and 0xFFFFFFFF becomes 2^31 - 1.
  zn_rand_init(static_cast<int32_t>(0x80000005u));
  EXPECT_EQ(zn_rand_seed_get(), 5u);

  zn_rand_seed_set(12345);
  // A range of 0 returns 0 without taking a step, so the seed is still 12345 for the next check.
  EXPECT_EQ(zn_rand_range(0), 0u);
  EXPECT_EQ(zn_rand_seed_get(), 12345u);
  // 12345 * 16807 is 207482415, already below the modulus, so the range of 1000 yields 415.
  const uint32_t next = static_cast<uint32_t>(uint64_t{12345} * 16807 % 0x7FFFFFFF);
  EXPECT_EQ(zn_rand_range(1000), next % 1000);
}

TEST(RandTest, EveryStepIsTheMinimalStandardProduct) {
  std::mt19937 rng(7);
  // The bounds leave out 0 and 2^31 - 1, which the seed setter would replace by 1.
  std::uniform_int_distribution<uint32_t> seeds(1, 0x7FFFFFFE);
  for (int i = 0; i < 100000; ++i) {
    uint32_t s = seeds(rng);
    zn_rand_seed_set(static_cast<int32_t>(s));
    // The product can reach about 3.6e13, so the reference needs 64 bits.
    uint32_t expected = static_cast<uint32_t>(uint64_t{s} * 16807 % 0x7FFFFFFF);
    ASSERT_EQ(zn_rand_get(), expected) << s;
    ASSERT_EQ(zn_rand_seed_get(), expected);
  }
}

}  // namespace
