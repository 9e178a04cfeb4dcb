// arcpack: packs the files named by a list into a resource archive.
//
//   arcpack [-t TABLE_XOR] [-x DATA_XOR] OUTPUT LIST
//
// Each line of LIST names one entry: the file on disk (relative to LIST's folder), the entry's name as
// the program opens it, and optionally a second name, separated by blanks. Empty lines and lines
// starting with '#' are skipped. Without -x each entry gets its own XOR byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "os_path.h"
#include "zn_io_pack.h"

static int usage()
{
  fprintf(stderr, "usage: arcpack [-t TABLE_XOR] [-x DATA_XOR] OUTPUT LIST\n");
  return 2;
}

static bool byte_arg(const char* text, uint8_t* out)
{
  char* end = nullptr;
  long value = strtol(text, &end, 0);
  if (!*text || *end || value < 0 || value > 255) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

static bool read_file(const std::string& path, std::string* out)
{
  FILE* in = os_file_open(path.c_str(), "rb");
  if (!in) return false;
  char buffer[65536];
  size_t got;
  out->clear();
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) out->append(buffer, got);
  bool ok = !ferror(in);
  fclose(in);
  return ok;
}

int main(int argc, char** argv)
{
  uint8_t table_xor = 0x5C;
  uint8_t data_xor = 0;
  bool fixed_data_xor = false;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (strcmp(argv[arg], "-t") == 0) {
      if (!byte_arg(argv[arg + 1], &table_xor)) return usage();
    } else if (strcmp(argv[arg], "-x") == 0) {
      if (!byte_arg(argv[arg + 1], &data_xor)) return usage();
      fixed_data_xor = true;
    } else {
      return usage();
    }
  }
  if (argc - arg != 2) return usage();
  const char* output = argv[arg];
  const std::string list_path = argv[arg + 1];

  std::string list;
  if (!read_file(list_path, &list)) {
    fprintf(stderr, "arcpack: cannot read %s\n", list_path.c_str());
    return 1;
  }
  size_t slash = list_path.find_last_of('/');
  const std::string base = slash == std::string::npos ? "" : list_path.substr(0, slash + 1);

  std::vector<ZN_IO_PACK_ENTRY> entries;
  std::istringstream lines(list);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string file, name, second, extra;
    if (!(fields >> file) || file[0] == '#') continue;
    if (!(fields >> name) || ((fields >> second) && (fields >> extra))) {
      fprintf(stderr, "arcpack: %s:%d: want FILE NAME [SECOND_NAME]\n", list_path.c_str(), number);
      return 1;
    }
    ZN_IO_PACK_ENTRY entry{name, second, {}, 0};
    const std::string path = file[0] == '/' ? file : base + file;
    if (!read_file(path, &entry.data)) {
      fprintf(stderr, "arcpack: cannot read %s\n", path.c_str());
      return 1;
    }
    entry.xor_byte = fixed_data_xor ? data_xor : static_cast<uint8_t>(0xA7 + 0x3B * entries.size());
    entries.push_back(std::move(entry));
  }
  if (!zn_io_pack_write(output, entries, table_xor)) {
    fprintf(stderr, "arcpack: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
