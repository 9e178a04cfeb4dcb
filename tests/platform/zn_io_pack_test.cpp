// The archive packer: what it writes from a list, the file module reads back entry for entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "box_capture.h"
#include "io_fixture.h"
#include "zn_io.h"

namespace {

// Runs the built packer as a separate program and reads its archive back through the file module,
// so both sides must agree on the format. Each test works in a temporary folder: it writes the
// source files and a list, packs them, and only then starts an IoLibrary on the result.
const std::string kPacker = std::string(LORVANE_BINARY_DIR) + "/tools/arcpack";

// Gives 0 only when the program ran and succeeded; its error output is dropped.
int pack(const std::string& arguments)
{
  return std::system((kPacker + " " + arguments + " 2>/dev/null").c_str());
}

// The markers keep a disk file from passing for an entry: archive_entry is 0 for a file on disk. A
// byte 0xFF comes back as 255, so it does not end the loop as -1 does.
std::string read_entry(const char* name)
{
  ZN_FILE* file = zn_io_fopen(name, "rb");
  if (!file) return "(not found)";
  if (file->archive_entry == 0) {
    zn_io_fclose(file);
    return "(on disk)";
  }
  std::string data;
  int c;
  while ((c = zn_io_fgetc(file)) != -1) data += static_cast<char>(c);
  zn_io_fclose(file);
  return data;
}

TEST(ArchivePacker, PacksTheListedFilesUnderBothNames)
{
  TempFolder folder;
  std::filesystem::create_directories("src/data");
  file_write("src/data/texts.txt", "[Application]\r\nTitle=Game\r\n");
  file_write("src/empty.bin", "");
  std::string binary;
  // Every byte value occurs once, including 0 and 0xFF.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  file_write("src/all.bin", binary);
  // File names count from the list's own folder, and the second name is optional. Comments, empty
  // lines and mixed line ends must all be accepted.
  file_write("src/list.txt",
             "# file            name             second name\n"
             "data/texts.txt    data\\texts.txt   TEXTS.TXT\r\n"
             "\n"
             "empty.bin         empty.bin\n"
             "all.bin           data\\all.bin\n");
  ASSERT_EQ(pack("-t 0xA5 RESOURCE.DAT src/list.txt"), 0);

  IoLibrary lib(0, "RESOURCE.DAT");
  ASSERT_EQ(lib.init_result(), 1u);
  EXPECT_EQ(read_entry("DATA\\TEXTS.TXT"), "[Application]\r\nTitle=Game\r\n");
  EXPECT_EQ(read_entry("texts.txt"), "[Application]\r\nTitle=Game\r\n");
  EXPECT_EQ(read_entry("empty.bin"), "");
  EXPECT_EQ(read_entry("data\\all.bin"), binary);
  // This entry has no second name, so only the full one finds it.
  EXPECT_EQ(read_entry("all.bin"), "(not found)");
  // The table's XOR byte is the one asked for.
  const std::string archive = folder.read("RESOURCE.DAT").value_or("");
  ASSERT_GE(archive.size(), 1u);
  EXPECT_EQ(static_cast<uint8_t>(archive.back()), 0xA5);
}

TEST(ArchivePacker, RefusesBadListsAndArguments)
{
  TempFolder folder;
  file_write("a.txt", "a");
  file_write("missing.lst", "nothere.txt  a.txt\n");
  file_write("toomany.lst", "a.txt  a.txt  b.txt  c.txt\n");
  file_write("noname.lst", "a.txt\n");
  for (const char* arguments : {"OUT.DAT missing.lst", "OUT.DAT toomany.lst", "OUT.DAT noname.lst", "OUT.DAT nolist.lst",
                                "-t 256 OUT.DAT noname.lst", "OUT.DAT"}) {
    EXPECT_NE(pack(arguments), 0) << arguments;
    // A refused run must not leave a partial archive behind.
    EXPECT_FALSE(std::filesystem::exists("OUT.DAT")) << arguments;
  }
}

TEST(ArchivePacker, AnEmptyListStillMakesAnArchiveTheReaderTakes)
{
  TempFolder folder;
  file_write("empty.lst", "# nothing yet\n");
  ASSERT_EQ(pack("RESOURCE.DAT empty.lst"), 0);
  IoLibrary lib(0, "RESOURCE.DAT");
  EXPECT_EQ(lib.init_result(), 1u);
}

}  // namespace
