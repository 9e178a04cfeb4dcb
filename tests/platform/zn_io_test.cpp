// File I/O: the archive in front of the disk, entry reads, line ends, the mode and 8.3 rules, damaged
// archives and shut-down.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "box_capture.h"
#include "io_fixture.h"
#include "os_sys.h"
#include "zn_io.h"
#include "zn_io_ini.h"

namespace {

// Two entries back to back, so a read past the first would meet the second's bytes.
const std::vector<ZN_IO_PACK_ENTRY> kEntries = {
    {"data\\texts.txt", "TEXTS", "0123456789", 0x5A},
    {"data\\other.bin", "", "ABCDEFGHIJ", 0xC3},
    {"lines.txt", "", "a\r\nb\n\rc\rd", 0x11},
};

// Each test gets an empty temporary folder and a capture for message boxes. The usual order is to
// write the archive and the disk files, then create the IoLibrary, because the archive's table is
// read at its start.
class IoTest : public ::testing::Test {
 protected:
  TempFolder folder;
  BoxCapture boxes;

  // Boxes without a caption are skipped, since the caption is optional.
  int boxes_captioned(const char* caption) const
  {
    int n = 0;
    for (const CapturedBox& box : boxes.boxes())
      if (box.caption && *box.caption == caption) ++n;
    return n;
  }
};

// Collects lines until the reader returns null. An empty line is an empty string and does not stop
// the loop. The size includes the terminator, so 255 gives pieces of at most 254 characters.
std::vector<std::string> lines_of(ZN_FILE* file, uint32_t size = 255)
{
  std::vector<std::string> lines;
  std::vector<char> buffer(size);
  while (zn_io_fgets(buffer.data(), size, file)) lines.emplace_back(buffer.data());
  return lines;
}

TEST_F(IoTest, EntryIsFoundByEitherNameInAnyCaseBeforeTheDisk)
{
  archive_write("RESOURCE.DAT", kEntries);
  // This disk file has the same name as the second name of entry 1, so the content read tells
  // which of the two was opened.
  file_write("TEXTS", "disk copy");
  ASSERT_EQ(mkdir("Folder", 0700), 0);
  IoLibrary lib(0, "RESOURCE.DAT");
  ASSERT_EQ(lib.init_result(), 1u);

  struct Case {
    const char* name;
    const char* expected;
    int32_t entry;
  };
  // The current folder already ends in a separator, so the name is simply added.
  const std::string in_folder = std::string(zn_io_current_dir()) + "TEXTS";
  const Case cases[] = {
      {"data\\texts.txt", "0123456789", 1},
      {"Data\\Texts.TXT", "0123456789", 1},
      {"texts", "0123456789", 1},        // the second name, and before the disk file "TEXTS"
      {"DATA\\OTHER.BIN", "ABCDEFGHIJ", 2},
      {in_folder.c_str(), "disk copy", 0},  // a folder in front of the name never matches an entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZN_FILE* file = zn_io_fopen(c.name, "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->archive_entry, c.entry);
    char buffer[32] = {};
    // One byte less than the buffer is asked for, and the returned count marks the end of the
    // text.
    uint32_t got = zn_io_fread(buffer, 1, sizeof buffer - 1, file);
    EXPECT_EQ(std::string(buffer, got), c.expected);
    EXPECT_EQ(zn_io_fclose(file), 0);
  }

  struct Exists {
    const char* name;
    uint8_t options;
    uint32_t expected;
  };
  // Bit 1 asks for the archive and bit 2 for the disk, and the answer uses the same bits for where
  // the name was found. texts is in both places and gives 3, while data\other.bin is only in the
  // archive and gives 1. Without a bit nothing is searched, and a folder never counts as a file.
  const Exists exists[] = {
      {"texts", 3, 3}, {"texts", 1, 1}, {"texts", 2, 2}, {"data\\other.bin", 3, 1},
      {"missing.txt", 3, 0}, {"TEXTS", 0, 0}, {"folder", 3, 0}, {"Folder", 2, 0},
  };
  for (const Exists& e : exists) EXPECT_EQ(zn_io_file_exists(e.name, e.options), e.expected) << e.name;
  // A folder is not a file: opening one fails as a missing file does.
  error_clear();
  EXPECT_EQ(zn_io_fopen("Folder", "rb"), nullptr);
  EXPECT_EQ(io_error(), 1);
}

// Positions are relative to the entry, not to the archive. The entry has 10 bytes, so -2 from the
// end is 8.
TEST_F(IoTest, EntryReadsStopAtTheEntrysEdges)
{
  archive_write("RESOURCE.DAT", kEntries);
  IoLibrary lib(0, "RESOURCE.DAT");
  ZN_FILE* file = zn_io_fopen("data\\texts.txt", "rb");
  ASSERT_NE(file, nullptr);
  zn_io_bytes_read_set(0);

  EXPECT_EQ(zn_io_fseek(file, -2, SEEK_END), 0);
  EXPECT_EQ(zn_io_ftell(file), 8);
  char buffer[8] = {};
  EXPECT_EQ(zn_io_fread(buffer, 1, 1, file), 1u);
  EXPECT_EQ(zn_io_ftell(file), 9);
  EXPECT_EQ(zn_io_feof(file), 0);
  EXPECT_EQ(zn_io_fgetc(file), '9');
  // The end is reported as soon as the last byte is taken, whereas the C library waits for a read
  // that fails.
  EXPECT_EQ(zn_io_feof(file), ZN_IO_FEOF_ENTRY);
  EXPECT_EQ(zn_io_fgetc(file), -1);

  // Across the end: a short count, and nothing of the next entry in the buffer.
  EXPECT_EQ(zn_io_fseek(file, 6, SEEK_SET), 0);
  memset(buffer, '#', sizeof buffer);
  // Four items of 2 bytes are asked for at position 6, where 4 bytes are left: 2 whole items
  // arrive and the rest of the buffer stays as it was.
  EXPECT_EQ(zn_io_fread(buffer, 2, 4, file), 2u);
  EXPECT_EQ(std::string(buffer, 8), "6789####");
  EXPECT_EQ(zn_io_fread(buffer, 1, 1, file), 0u);
  // Only delivered bytes count: 1 from the first read, 1 from the character and 4 from the short
  // read. Seeks and reads at the end add nothing.
  EXPECT_EQ(zn_io_bytes_read_get(), 1u + 1u + 4u);

  EXPECT_EQ(zn_io_fseek(file, -3, SEEK_CUR), 0);
  EXPECT_EQ(zn_io_ftell(file), 7);
  EXPECT_NE(zn_io_fseek(file, -1, SEEK_SET), 0);  // before the entry lies other data
  // A refused seek leaves the position unchanged.
  EXPECT_EQ(zn_io_ftell(file), 7);
  zn_io_rewind(file);
  EXPECT_EQ(zn_io_ftell(file), 0);
  EXPECT_EQ(zn_io_fgetc(file), '0');
  zn_io_fclose(file);
}

// CR, LF and both pairs end a line. The second character of a pair belongs to the same end only if
// it differs from the first, so CR CR makes two ends.
TEST_F(IoTest, LineEndsAreReadAlikeOnDiskAndInTheArchive)
{
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string long_line(300, 'x');
  // In the fourth row the characters pair up as LF CR, LF CR and a single CR, which gives three
  // empty lines. The 300 characters split into 254 and 46, and no empty line appears between the
  // pieces.
  const Case cases[] = {
      {"all four line ends", "a\r\nb\n\rc\rd", {"a", "b", "c", "d"}},
      {"final line end", "x\n", {"x"}},
      {"no final line end", "x", {"x"}},
      {"LF CR is one line end", "\n\r\n\r\r", {"", "", ""}},
      {"CR CR is two ends", "a\r\rb", {"a", "", "b"}},
      {"long line in pieces", long_line + "\nz", {long_line.substr(0, 254), long_line.substr(254), "z"}},
      {"empty file", "", {}},
  };
  std::vector<ZN_IO_PACK_ENTRY> entries;
  for (size_t i = 0; i < std::size(cases); ++i)
    entries.push_back({"e" + std::to_string(i), "", cases[i].text, static_cast<uint8_t>(0x0D + i)});
  // This follows the empty entry and starts with a line end, so a read that strays past an entry
  // without bytes would produce a line.
  entries.push_back({"after", "", "\nnext entry\n", 0x0A});
  archive_write("RESOURCE.DAT", entries);
  IoLibrary lib(0, "RESOURCE.DAT");

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    const std::string disk_name = "d" + std::to_string(i);
    file_write(disk_name, cases[i].text);
    // The disk copy and the entry have different names, otherwise the archive would hide the disk
    // file.
    for (const std::string& name : {disk_name, "e" + std::to_string(i)}) {
      ZN_FILE* file = zn_io_fopen(name.c_str(), "rb");
      ASSERT_NE(file, nullptr);
      zn_io_bytes_read_set(0);
      EXPECT_EQ(lines_of(file), cases[i].lines) << name;
      // The reader has to look one byte ahead after a CR or LF. A byte that turns out to belong to
      // the next line must not be counted twice.
      EXPECT_EQ(zn_io_bytes_read_get(), cases[i].text.size()) << name;
      zn_io_fclose(file);
    }
  }

  // Size 1 stores an empty text without reading; size 0 stores nothing.
  ZN_FILE* file = zn_io_fopen("e0", "rb");
  char buffer[4] = "zzz";
  EXPECT_EQ(zn_io_fgets(buffer, 1, file), buffer);
  EXPECT_STREQ(buffer, "");
  // Passing the second byte of the buffer shows that not even a terminator is written.
  EXPECT_EQ(zn_io_fgets(buffer + 1, 0, file), nullptr);
  EXPECT_EQ(buffer[1], 'z');
  EXPECT_EQ(zn_io_ftell(file), 0);
  zn_io_fclose(file);
}

// The module decides from the mode text alone what a file may do, and checks it before it calls
// the stream.
TEST_F(IoTest, ModeRuleDecidesWhatMayBeReadAndWritten)
{
  struct Case {
    const char* mode;
    uint32_t bits;
  };
  // Bit 1 allows reading and bit 2 writing. Here a+ is write only, although the C library would
  // let it read; of the plus modes, r+ and w+ give both bits.
  const Case cases[] = {
      {"rb", 1}, {"rt", 1}, {"r", 1}, {"wb", 2}, {"w", 2}, {"a", 2}, {"a+", 2},
      {"r+t", 3}, {"r+b", 3}, {"w+", 3}, {"", 0}, {"x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zn_io_mode_parse(c.mode), c.bits) << c.mode;

  IoLibrary lib(0);
  ZN_FILE* file = zn_io_fopen("log.txt", "a+");
  ASSERT_NE(file, nullptr);
  EXPECT_GE(zn_io_fputs("hello\n", file), 0);
  error_clear();
  char buffer[16];
  EXPECT_EQ(zn_io_fgets(buffer, sizeof buffer, file), nullptr);
  EXPECT_EQ(io_error(), ZN_IO_ERR_WRITE_ONLY);
  error_clear();
  // A refused read gives 0 and not -1, so the return value alone does not tell it from a zero
  // byte; the raised error does.
  EXPECT_EQ(zn_io_fgetc(file), 0);
  EXPECT_EQ(zn_io_fread(buffer, 1, 1, file), 0u);
  EXPECT_EQ(io_error(), ZN_IO_ERR_WRITE_ONLY);
  // The detail text names both the file and the function that refused.
  EXPECT_STREQ(zn_error_detail_text, "File: log.txt in zn_io_fread");
  zn_io_fclose(file);

  file = zn_io_fopen("log.txt", "rb");
  error_clear();
  EXPECT_EQ(zn_io_fputc('x', file), -1);
  EXPECT_EQ(io_error(), ZN_IO_ERR_READ_ONLY);
  // The refused block write returns 0, while the character write and the flush return -1.
  EXPECT_EQ(zn_io_fwrite("x", 1, 1, file), 0);
  EXPECT_EQ(zn_io_flush(file), -1);
  EXPECT_STREQ(zn_error_detail_text, "File: log.txt in zn_io_flush");
  // Only the first text is in the file, so the refused writes left no trace in it.
  EXPECT_EQ(lines_of(file), std::vector<std::string>{"hello"});
  zn_io_fclose(file);
}

// An entry opens with any of these modes, but each write to it fails. Opening with w must not cut
// the archive short as it would a disk file.
TEST_F(IoTest, ArchiveEntriesAreNeverWritten)
{
  const std::string before = archive_write("RESOURCE.DAT", kEntries);
  IoLibrary lib(0, "RESOURCE.DAT");
  for (const char* mode : {"wb", "w", "w+b", "r+t", "a"}) {
    SCOPED_TRACE(mode);
    ZN_FILE* file = zn_io_fopen("data\\texts.txt", mode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->archive_entry, 1);
    boxes.clear();
    error_clear();
    // The result is -1 here, unlike the 0 for a disk file that was opened for reading.
    EXPECT_EQ(zn_io_fwrite("xx", 1, 2, file), -1);
    EXPECT_EQ(io_error(), ZN_IO_ERR_RESOURCE_WRITE);
    EXPECT_EQ(zn_io_fputc('x', file), -1);
    EXPECT_EQ(zn_io_fputs("x", file), -1);
    EXPECT_FALSE(boxes.boxes().empty());  // reported even with the switch off
    zn_io_fclose(file);
  }
  EXPECT_EQ(folder.read("RESOURCE.DAT"), before);
}

// A broken archive must fail at the start, before any of its names can be used. Each case damages
// one thing in an archive that is otherwise good.
TEST_F(IoTest, DamagedArchivesAreRefusedAndServeNothing)
{
  // A long second name leaves the table room for a second entry's terminators, so the count check
  // alone cannot refuse every bad count.
  const std::string good = zn_io_pack_build({{"A.TXT", "LONGSECONDNAME", "disk?", 0x21}}, 0x42);
  const size_t trailer = good.size() - ZN_IO_TRAILER_SIZE;
  // Returns a copy with four bytes replaced, lowest byte first, as the archive stores its numbers.
  auto with_u32 = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // The table scrambled with 0x42: a byte that unscrambles to v is stored as v ^ 0x42.
  std::string no_name_end = good;
  // The entry's data disk? takes the first 5 bytes, so the table begins at 5. Filling it with one
  // letter up to the trailer removes every name terminator.
  for (size_t i = 5; i < trailer; ++i) no_name_end[i] = static_cast<char>('Z' ^ 0x42);
  struct Case {
    const char* label;
    std::string bytes;
  };
  // The trailer holds the magic at 0, the table's offset at 4 and the entry count at 8. An offset
  // of 0xFFFFFFF0 would wrap around in 32-bit arithmetic if a length were added before the
  // comparison.
  const Case cases[] = {
      {"empty", ""},
      {"shorter than a trailer", good.substr(good.size() - 12)},
      {"only a trailer", good.substr(trailer)},
      {"bad magic", with_u32(trailer, 0xBABEFACF)},
      {"table at the trailer", with_u32(trailer + 4, static_cast<uint32_t>(trailer))},
      {"table past the end", with_u32(trailer + 4, 0xFFFFFFF0)},
      {"huge count", with_u32(trailer + 8, 0xFFFFFFFF)},
      {"count one too many", with_u32(trailer + 8, 2)},
      {"names without an end", no_name_end},
      {"fixed bytes cut off", good.substr(0, trailer - 5) + good.substr(trailer)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    file_write("RESOURCE.DAT", c.bytes);
    file_write("A.TXT", "disk");
    error_clear();
    IoLibrary lib(0, "RESOURCE.DAT");
    EXPECT_EQ(lib.init_result(), 0u);
    EXPECT_EQ(io_error(), ZN_IO_ERR_RESOURCE_INIT);
    ZN_FILE* file = zn_io_fopen("A.TXT", "rb");
    ASSERT_NE(file, nullptr);
    // The good archive has an entry of this name too, so 0 shows that nothing of the damaged table
    // was kept.
    EXPECT_EQ(file->archive_entry, 0);
    zn_io_fclose(file);
  }
}

// Reports are switched off here and the box still appears. A missing archive raises the open
// error, a damaged one the init error.
TEST_F(IoTest, MissingArchiveIsAlwaysReportedAndTheDiskServes)
{
  file_write("A.TXT", "disk");
  IoLibrary lib(0, "RESOURCE.DAT");
  EXPECT_EQ(lib.init_result(), 0u);
  EXPECT_EQ(io_error(), ZN_IO_ERR_OPEN);
  EXPECT_FALSE(boxes.boxes().empty());
  ZN_FILE* file = zn_io_fopen("a.txt", "rb");
  ASSERT_NE(file, nullptr);  // found on disk in another case
  zn_io_fclose(file);
}

// Each part of a path may have 8 characters and 3 more after the dot. The rule also holds for
// folders, so toolongdir fails with its 10. A drive letter is not counted.
TEST_F(IoTest, NamesMustBeEightThreeWhileReporting)
{
  IoLibrary lib(1);
  const std::string in_folder = std::string(zn_io_current_dir()) + "data\\texts.txt";
  struct Case {
    const char* name;
    uint32_t passes;
  };
  // The last row has the current folder in front, and it passes whatever that folder is called:
  // only what follows it is measured.
  const Case cases[] = {
      {"data\\texts.txt", 1}, {"data\\longfilename.txt", 0}, {"a.html", 0}, {"a.b.c", 1},
      {"", 1}, {"c:abcdefgh.ijk", 1}, {"abcdefghi", 0}, {"toolongdir\\a.txt", 0},
      {"..\\a", 1}, {in_folder.c_str(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(zn_io_path_8_3_check(c.name), c.passes) << c.name;

  boxes.clear();
  EXPECT_EQ(zn_io_fopen("a.html", "wb"), nullptr);
  EXPECT_EQ(io_error(), ZN_IO_ERR_8_3);
  EXPECT_FALSE(boxes.boxes().empty());
  // The name is checked before the disk is touched, so no empty file is left.
  EXPECT_FALSE(folder.read("a.html").has_value());
}

// On Linux /dev/full accepts an open and refuses the bytes. They wait in the stream's buffer, so
// the failure first shows at the close, which must still give up the record.
TEST_F(IoTest, FailedCloseReleasesTheRecordOnce)
{
  IoLibrary lib(0);
  ZN_FILE* file = zn_io_fopen("/dev/full", "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_GE(zn_io_fputs("lost on a full disk", file), 0);  // still in the stream's buffer
  error_clear();
  EXPECT_NE(zn_io_fclose(file), 0);
  EXPECT_EQ(io_error(), ZN_IO_ERR_CLOSE);
  error_clear();
  lib.io_down();  // nothing is left open, and nothing is closed again
  EXPECT_NE(io_error(), ZN_IO_ERR_NOT_CLOSED);
}

TEST_F(IoTest, ShutDownReportsAndClosesFilesLeftOpenOnce)
{
  file_write("A.INI", "[s]\nk=v\n");
  IoLibrary lib(1);
  // The returned pointer is not kept, so nothing but the shut-down can close this file.
  ASSERT_NE(zn_io_fopen("new.txt", "wb"), nullptr);
  ASSERT_EQ(zn_io_ini_set_mode("A.INI", KEEP_OPEN), 1);
  char value[8];
  // The get leaves the file open because of the keep mode, so it is the second one found at the
  // shut-down.
  EXPECT_EQ(zn_io_ini_get_string("s", "k", value, 7, "A.INI"), 1);
  boxes.clear();
  error_clear();
  lib.io_down();
  EXPECT_EQ(io_error(), ZN_IO_ERR_NOT_CLOSED);
  ASSERT_EQ(boxes_captioned("File I/O Info"), 2);
  std::vector<std::string> texts;
  for (const CapturedBox& box : boxes.boxes())
    if (box.caption && *box.caption == "File I/O Info") texts.push_back(box.text);
  // The files are reported in the order in which they were opened.
  EXPECT_EQ(texts, (std::vector<std::string>{"Name: 'new.txt' File not closed.", "Name: 'A.INI' File not closed."}));
  EXPECT_EQ(folder.read("new.txt"), "");
}

TEST_F(IoTest, PathHelpers)
{
  IoLibrary lib(0);
  struct Dir {
    const char* path;
    int32_t size;
    int32_t result;
    const char* text;
    int32_t error;
  };
  // The result is the length of the folder part with its separator. Four characters need a size of
  // 5 for the terminator; with 4 the call gives -1 and an empty text.
  const Dir dirs[] = {
      {"a\\b\\c.txt", 5, 4, "a\\b\\", -1},
      {"a\\b\\c.txt", 4, -1, "", ZN_IO_ERR_BUFFER_SMALL},
      {"c:x", 5, 2, "c:", -1},
      {"name.txt", 5, 0, "", -1},
      {"\\root", 5, 0, "", -1},
  };
  for (const Dir& d : dirs) {
    SCOPED_TRACE(d.path);
    // The old content shows that the buffer is overwritten on failure too.
    char buffer[8] = "junk";
    error_clear();
    EXPECT_EQ(zn_io_fgetdir(d.path, buffer, d.size), d.result);
    EXPECT_STREQ(buffer, d.text);
    EXPECT_EQ(io_error(), d.error);
  }

  struct Ext {
    const char* name;
    const char* extension;
    const char* result;
  };
  const Ext exts[] = {
      {"pic.pcx", "tga", "pic.tga"}, {"readme", "txt", "readme.txt"}, {".cfg", "x", ".cfg.x"},
      {"dir.d\\file", "bak", "dir.bak"},
  };
  for (const Ext& e : exts) {
    // The new name is allocated for the caller, who must free it.
    char* replaced = zn_io_ext_replace(e.name, e.extension);
    ASSERT_NE(replaced, nullptr);
    EXPECT_STREQ(replaced, e.result);
    zn_mem_free(replaced);
  }

  char dir[ZN_IO_DIR_SIZE];
  zn_io_current_dir_get(dir, sizeof dir);
  EXPECT_EQ(std::string(dir), folder.path() + "/");
}

// Option 1 takes the archive and 2 prefers the disk, but 2 still falls back to the archive when
// the disk has no such file. With 0 there is no source, and the target must not be created.
TEST_F(IoTest, FileCopyReadsFromTheArchiveOrTheDisk)
{
  archive_write("RESOURCE.DAT", kEntries);
  file_write("TEXTS", "disk copy");
  ASSERT_EQ(mkdir("Folder", 0700), 0);
  IoLibrary lib(0, "RESOURCE.DAT");
  EXPECT_EQ(zn_io_file_copy("out1", "texts", 1), 1u);
  EXPECT_EQ(folder.read("out1"), "0123456789");
  EXPECT_EQ(zn_io_file_copy("out2", "texts", 2), 1u);
  EXPECT_EQ(folder.read("out2"), "disk copy");
  EXPECT_EQ(zn_io_file_copy("out3", "data\\other.bin", 2), 1u);  // not on disk: from the archive
  EXPECT_EQ(folder.read("out3"), "ABCDEFGHIJ");
  EXPECT_EQ(zn_io_file_copy("out4", "missing", 3), 0u);
  EXPECT_EQ(zn_io_file_copy("out5", "texts", 0), 0u);
  EXPECT_FALSE(folder.read("out5").has_value());
}

TEST_F(IoTest, FailuresOfMemoryStreamsAndCallersEndWithTheirMessageAndLoseNothing)
{
  archive_write("RESOURCE.DAT", kEntries);
  file_write("TEXTS", "disk copy");
  IoLibrary lib(0, "RESOURCE.DAT", "GAME.INI");
  ASSERT_EQ(lib.init_result(), 1u);
  // The memory in use now is the mark that the failing calls below must return to.
  const int32_t used = zn_mem_used_get();

  // 0: no memory for the file's record; 16: none for the settings path.
  error_clear();
  // Refuses the next allocation, once. It is set again for each call because a refusal is used up.
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  EXPECT_EQ(zn_io_fopen("TEXTS", "rb"), nullptr);
  EXPECT_EQ(io_error(), ZN_IO_ERR_MALLOC);
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  EXPECT_EQ(zn_io_config_path_get(), nullptr);
  EXPECT_EQ(io_error(), ZN_IO_ERR_INI_MEMORY);
  os_fault_clear_all();
  EXPECT_EQ(zn_mem_used_get(), used);
  ASSERT_NE(zn_io_config_path_get(), nullptr) << "a later call makes the path";
  // From here on the path is part of the expected amount, so the last check compares with this
  // value.
  const int32_t with_path = zn_mem_used_get();  // the path is kept until the shut-down

  // 7: no file; 18: no mode.
  error_clear();
  EXPECT_EQ(zn_io_file_is_open(nullptr), 0u);
  EXPECT_EQ(io_error(), ZN_IO_ERR_NULL_FILE);
  EXPECT_EQ(zn_io_fopen("TEXTS", nullptr), nullptr);
  EXPECT_EQ(io_error(), ZN_IO_ERR_MODE);

  // 2: the disk refuses the bytes (a device that is always full).
  ZN_FILE* full = zn_io_fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without a buffer each write reaches the device at once and fails there. It also leaves nothing
  // to flush, which is why the close further down succeeds.
  setvbuf(full->stream, nullptr, _IONBF, 0);
  error_clear();
  EXPECT_EQ(zn_io_fputc('x', full), -1);
  EXPECT_EQ(io_error(), ZN_IO_ERR_WRITE);
  error_clear();
  EXPECT_EQ(zn_io_fputs("text", full), -1);
  EXPECT_EQ(io_error(), ZN_IO_ERR_WRITE);
  EXPECT_EQ(zn_io_fclose(full), 0);

  // 11: the archive is gone when an entry is opened; the disk is tried after it.
  ASSERT_EQ(rename("RESOURCE.DAT", "MOVED.DAT"), 0);
  {
    // A capture of its own, so that the boxes of the earlier failures stay out of the list.
    BoxCapture shown;
    lib.config().report = 1;
    EXPECT_EQ(zn_io_fopen("data\\texts.txt", "rb"), nullptr);
    lib.config().report = 0;
    std::vector<std::string> messages;
    // Keeps the heading and the message of each alert. The heading has an empty line of its own at
    // position 19, so the search for the one that ends the message starts at 30.
    for (const CapturedBox& box : shown.boxes())
      if (box.caption && *box.caption == "Alert") messages.push_back(box.text.substr(0, box.text.find("\n\n", 30)));
    EXPECT_EQ(messages, (std::vector<std::string>{"In module File I/O \n\n Could not open file in the resource",
                                                  "In module File I/O \n\n Could not open file"}));
  }
  EXPECT_EQ(zn_mem_used_get(), with_path);
}

// Every allocation of the start, refused in turn: the start fails with its message (10 for the
// table of content, then 9) or goes on without the refused block, and the shut-down gives
// everything back.
TEST_F(IoTest, StartWithEachAllocationRefusedInTurnLeaksNothing)
{
  archive_write("RESOURCE.DAT", kEntries);
  IoLibrary lib(0, "RESOURCE.DAT");
  // The library is created for its config and shut down at once, so the loop can do the starts
  // itself and the memory mark is taken with the module down.
  lib.io_down();
  lib.config().report = 1;
  const int32_t used = zn_mem_used_get();
  bool table_refused = false;
  bool reached_the_end = false;
  // Pass n refuses allocation n, counted from 0. The loop ends with the first pass that has more
  // allowed allocations than the start makes; 64 only guards against running forever.
  for (int pass = 0; pass < 64 && !reached_the_end; ++pass) {
    SCOPED_TRACE(pass);
    boxes.clear();
    os_fault_set(OS_FAULT_ALLOC, pass, 1);
    uint32_t result = zn_io_init(&lib.config());
    reached_the_end = os_fault_hit(OS_FAULT_ALLOC);  // the refusal is still waiting: nothing was refused
    // Cleared before the open below, which allocates a record and would otherwise meet the refusal
    // that is still waiting.
    os_fault_clear_all();
    for (const CapturedBox& box : boxes.boxes())
      if (box.text.find("Not enough memory for the resource table of content") != std::string::npos) {
        table_refused = true;
        EXPECT_EQ(result, 0u);
      }
    ZN_FILE* entry = zn_io_fopen("data\\other.bin", "rb");
    // A start that reports success must serve entries even if it had to do without one of its
    // blocks.
    if (result == 1) {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->archive_entry, 2);
    }
    if (entry) zn_io_fclose(entry);
    zn_io_deinit();
    // Compared in every pass, so a leak is tied to the allocation whose refusal caused it.
    EXPECT_EQ(zn_mem_used_get(), used);
  }
  EXPECT_TRUE(reached_the_end) << "every allocation of the start was refused once";
  EXPECT_TRUE(table_refused) << "one of them was the table of content's";
  lib.config().report = 0;
  // The last pass shut the module down. It is brought up again so that lib finds it running when
  // it goes out of scope.
  zn_io_init(&lib.config());
}

}  // namespace
