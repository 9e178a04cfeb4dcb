// Writes resource archives in the form zn_io_init reads: entry data scrambled with each entry's XOR
// byte, then the table of content scrambled with the table's, then the trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZN_IO_PACK_ENTRY {
  std::string name;         // as callers open it, e.g. "data\texts.txt"
  std::string second_name;  // may be empty
  std::string data;
  uint8_t xor_byte;
};

std::string zn_io_pack_build(const std::vector<ZN_IO_PACK_ENTRY>& entries, uint8_t table_xor);
// 1 written, 0 when the file cannot be written.
int32_t zn_io_pack_write(const char* path, const std::vector<ZN_IO_PACK_ENTRY>& entries, uint8_t table_xor);
