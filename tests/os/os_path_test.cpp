// Disk paths: backslashes and the case-insensitive fallback per component.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "box_capture.h"
#include "os_path.h"

namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of the statement, so the file is complete on disk before
// the next line runs. The parent folder must already exist, and a failed write is not reported
// here.
void touch(const std::string& path, const std::string& text = "x")
{
  std::ofstream(path, std::ios::binary) << text;
}

// Takes over the handle and closes it. A null handle becomes the text "(not opened)", so a failed
// open shows up as a plain mismatch in the comparison.
std::string content(FILE* file)
{
  std::string text;
  if (!file) return "(not opened)";
  char buffer[64];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  fclose(file);
  return text;
}

TEST(OsPath, ComponentsResolveExactlyFirstThenIgnoringCase)
{
  TempFolder folder;
  fs::create_directories("Data/Sub");
  touch("Data/Texts.TXT", "mixed");
  touch("Data/Sub/a.txt", "sub");
  fs::create_directories("gfx");
  // Three names that differ only in case, which needs a case-sensitive file system under the
  // temporary folder.
  touch("gfx/Pic.pcx", "Pic");
  touch("gfx/PIC.pcx", "PIC");
  touch("gfx/pic.pcx", "pic");

  struct Case {
    const char* name;
    const char* disk;
  };
  const Case cases[] = {
      {"data\\texts.txt", "Data/Texts.TXT"},
      {"DATA\\SUB\\A.TXT", "Data/Sub/a.txt"},
      {"gfx\\pic.pcx", "gfx/pic.pcx"},    // the exact name wins
      {"gfx\\piC.pcx", "gfx/PIC.pcx"},    // of several matches, the byte-wise smallest
      {"data\\new\\x.txt", "Data/new/x.txt"},  // the first missing component and the rest as given
      {"./data/../DATA/texts.txt", "./Data/../Data/Texts.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(os_path_disk(c.name), c.disk) << c.name;
  EXPECT_EQ(os_path_disk(folder.path() + "/DATA\\TEXTS.TXT"), folder.path() + "/Data/Texts.TXT");

  EXPECT_EQ(content(os_file_open("data\\texts.txt", "rt")), "mixed");
  EXPECT_EQ(os_file_open("data", "rb"), nullptr) << "a folder is no file";
  EXPECT_EQ(os_file_open("DATA\\sub", "r"), nullptr);
  OS_FILE_STAT st{};
  EXPECT_EQ(os_file_stat("DATA\\texts.txt", &st), 0);
  // Five bytes are the length of "mixed", written without a line end.
  EXPECT_EQ(st.size, 5);
  EXPECT_EQ(st.is_dir, 0);
  EXPECT_EQ(os_file_stat("data", &st), 0);
  EXPECT_EQ(st.is_dir, 1);
  EXPECT_EQ(os_file_stat("nothing", &st), -1);

  std::string cwd;
  ASSERT_TRUE(os_path_cwd(&cwd));
  EXPECT_EQ(cwd, folder.path() + "/");
}

TEST(OsPath, WritesCreateFilesInTheGivenCaseButNoFolders)
{
  TempFolder folder;
  fs::create_directories("GFX");
  // The folder resolves to the existing GFX, while new.tga matches nothing and keeps the spelling
  // given.
  FILE* file = os_file_open("gfx\\new.tga", "wb");
  ASSERT_NE(file, nullptr);
  fclose(file);
  EXPECT_TRUE(fs::exists("GFX/new.tga"));

  EXPECT_EQ(os_file_open("nofolder\\new.tga", "wb"), nullptr);
  EXPECT_FALSE(fs::exists("nofolder"));

  touch("GFX/old.txt");
  // The old name is matched ignoring case. For the new name only the folder is matched, and
  // Renamed.Txt is taken as written.
  EXPECT_EQ(os_file_rename("gfx\\OLD.TXT", "gfx\\Renamed.Txt"), 0);
  EXPECT_TRUE(fs::exists("GFX/Renamed.Txt"));
  EXPECT_FALSE(fs::exists("GFX/old.txt"));
  EXPECT_EQ(os_file_remove("GFX\\RENAMED.TXT"), 0);
  EXPECT_FALSE(fs::exists("GFX/Renamed.Txt"));
  EXPECT_NE(os_file_remove("GFX\\RENAMED.TXT"), 0);
}

}  // namespace
