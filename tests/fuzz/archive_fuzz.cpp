// Archive reader: any bytes as RESOURCE.DAT are loaded or refused, and whatever loads reads within
// its entries; and what the packer makes of the same bytes reads back entry for entry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_platform.h"
#include "zn_error.h"
#include "zn_io.h"
#include "zn_io_pack.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

namespace {

ZN_MODULE_CONFIG quiet{0};
ZN_MEM_CONFIG memory{};

bool bring_up()
{
  // Must come first: the files here have relative names and would otherwise land in the folder the
  // fuzzer was started from.
  fuzz_scratch_enter();
  zn_error_init(&quiet);
  zn_list_init(&quiet);
  zn_mem_init(&memory);
  zn_str_init(&quiet);
  return true;
}

void read_all(ZN_FILE* file)
{
  char line[64];
  while (zn_io_fgets(line, sizeof line, file)) {
  }
  zn_io_rewind(file);
  uint8_t block[300];
  // 3 x 100 bytes fill the block exactly, so a read of even one byte more overruns it.
  zn_io_fread(block, 3, 100, file);
  // In an entry shorter than 5 bytes this target lies before its start.
  zn_io_fseek(file, -5, SEEK_END);
  zn_io_ftell(file);
  while (zn_io_fgetc(file) != -1) {
  }
  zn_io_feof(file);
  // A megabyte further on, past the end of a small entry, so the read that follows starts from an
  // out-of-range request.
  zn_io_fseek(file, 1 << 20, SEEK_CUR);
  zn_io_fread(block, 1, sizeof block, file);
}

void write(const char* name, const void* data, size_t size)
{
  FILE* out = fopen(name, "wb");
  if (!out) abort();
  fwrite(data, 1, size, out);
  fclose(out);
}

// Up to four entries cut from the input, each with its own XOR byte.
void round_trip(const uint8_t* data, size_t size)
{
  if (size < 2) return;
  size_t count = 1 + data[0] % 4;
  std::vector<ZN_IO_PACK_ENTRY> entries;
  // The first byte picks the count and the rest is shared out evenly, a remainder being left over.
  // With 11 bytes and data[0] = 6, count is 3 and part is 10 / 3 = 3. Two bytes with count 4 give
  // part 0, so empty entries are tried too.
  size_t part = (size - 1) / count;
  for (size_t i = 0; i < count; ++i) {
    const char* begin = reinterpret_cast<const char*>(data) + 1 + i * part;
    std::string name = "e" + std::to_string(i);
    // The modulo keeps the index inside the input when there are more entries than bytes.
    entries.push_back({name, "second\\" + name, std::string(begin, part), static_cast<uint8_t>(data[(1 + i) % size] * 7)});
  }
  const std::string archive = zn_io_pack_build(entries, data[size - 1]);
  write("PACK.DAT", archive.data(), archive.size());
  char name[] = "PACK.DAT";
  ZN_IO_CONFIG config{};
  config.archive_name = name;
  if (zn_io_init(&config) != 1) abort();
  // Eight bytes more than an entry holds: the read has to stop at the entry's end by itself, and
  // one that ran into the next entry would return more than part.
  std::vector<char> buffer(part + 8);
  for (const ZN_IO_PACK_ENTRY& entry : entries) {
    ZN_FILE* file = zn_io_fopen(entry.second_name.c_str(), "rb");
    if (!file || file->archive_entry == 0) abort();
    uint32_t got = zn_io_fread(buffer.data(), 1, static_cast<uint32_t>(buffer.size()), file);
    if (got != part || std::string(buffer.data(), got) != entry.data || !zn_io_feof(file)) abort();
    if (zn_io_ftell(file) != static_cast<int32_t>(part)) abort();
    zn_io_fclose(file);
  }
  zn_io_deinit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static bool up = bring_up();
  (void)up;
  write("RESOURCE.DAT", data, size);

  char archive[] = "RESOURCE.DAT";
  ZN_IO_CONFIG config{};
  config.archive_name = archive;
  // The result is ignored since refusing arbitrary bytes is a valid outcome; in round_trip, where
  // the packer built the archive, a refusal aborts.
  zn_io_init(&config);
  for (const char* name : {"A", "B", "DATA\\TEXTS.TXT", "TEXTS"}) {
    if (ZN_FILE* file = zn_io_fopen(name, "rb")) {
      read_all(file);
      zn_io_fclose(file);
    }
  }
  // Closes this archive before round_trip initialises the same module with PACK.DAT.
  zn_io_deinit();

  round_trip(data, size);
  return 0;
}
