/*
 * Builds the whole archive in memory, then writes it to disk in one go. Data and table grow side
 * by side in one loop, so each table record can hold the offset its data has just received.
 */
#include "zn_io_pack.h"

#include <cstdio>

#include "os_path.h"
#include "zn_io.h"
#include "zn_le.h"

static void put_u32(std::string* out, uint32_t value)
{
  uint8_t bytes[4];
  zn_le_u32_put(bytes, value);
  out->append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string zn_io_pack_build(const std::vector<ZN_IO_PACK_ENTRY>& entries, uint8_t table_xor)
{
  std::string archive;
  std::string table;
  for (const ZN_IO_PACK_ENTRY& entry : entries) {
    uint32_t offset = static_cast<uint32_t>(archive.size());
    for (char c : entry.data) archive += static_cast<char>(c ^ entry.xor_byte);
    // The added 1 copies the terminator, which marks where a name ends; an empty second name still
    // takes one byte. With name "a", no second name and 3 data bytes, the record is 2 + 1 + 12 + 1
    // = 16 bytes and the table starts at 3.
    table.append(entry.name.c_str(), entry.name.size() + 1);
    table.append(entry.second_name.c_str(), entry.second_name.size() + 1);
    put_u32(&table, offset);
    put_u32(&table, static_cast<uint32_t>(entry.data.size()));
    put_u32(&table, 0);
    table += static_cast<char>(entry.xor_byte);
  }
  // The reader wants at least one table byte, also when there is no entry.
  if (table.empty()) table += '\0';
  uint32_t table_offset = static_cast<uint32_t>(archive.size());
  for (char c : table) archive += static_cast<char>(c ^ table_xor);
  // These 13 trailer bytes stay unscrambled, as they carry the table's own XOR byte.
  put_u32(&archive, ZN_IO_ARCHIVE_MAGIC);
  put_u32(&archive, table_offset);
  put_u32(&archive, static_cast<uint32_t>(entries.size()));
  archive += static_cast<char>(table_xor);
  return archive;
}

int32_t zn_io_pack_write(const char* path, const std::vector<ZN_IO_PACK_ENTRY>& entries, uint8_t table_xor)
{
  const std::string archive = zn_io_pack_build(entries, table_xor);
  FILE* out = os_file_open(path, "wb");
  if (!out) return 0;
  bool written = fwrite(archive.data(), 1, archive.size(), out) == archive.size();
  // fclose comes first so the file is closed even after a short write; its result counts because
  // buffered bytes may fail only then.
  return (fclose(out) == 0 && written) ? 1 : 0;
}
