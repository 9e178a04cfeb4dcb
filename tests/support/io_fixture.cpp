/*
 * Brings the engine's error, list, memory, string and file modules up in that order and takes them
 * down in reverse, with flags that make a repeated or early teardown harmless. The free functions
 * write the files that tests read back and compare what a call reports with the text expected of
 * it.
 */
#include "io_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "zn_error.h"
#include "zn_list.h"
#include "zn_str.h"

IoLibrary::IoLibrary(uint32_t report, const char* archive_name, const char* settings_name)
{
  error_.report = list_.report = mem_.report = str_.report = io_.report = report;
  if (archive_name) archive_name_ = archive_name;
  if (settings_name) settings_name_ = settings_name;
  // The config points into the member strings, not at the caller's arguments, so the names live as
  // long as this object. A null argument stays null instead of becoming an empty string.
  io_.archive_name = archive_name ? archive_name_.data() : nullptr;
  io_.settings_name = settings_name ? settings_name_.data() : nullptr;
  zn_error_init(&error_);
  zn_list_init(&list_);
  zn_mem_init(&mem_);
  zn_str_init(&str_);
  init_result_ = zn_io_init(&io_);
  io_up_ = up_ = true;
}

IoLibrary::~IoLibrary()
{
  down();
}

void IoLibrary::io_down()
{
  if (!io_up_) return;
  zn_io_deinit();
  io_up_ = false;
}

void IoLibrary::down()
{
  if (!up_) return;
  io_down();
  zn_str_deinit();
  zn_mem_deinit();
  zn_list_deinit();
  zn_error_deinit();
  up_ = false;
}

void file_write(const std::string& name, const std::string& bytes)
{
  FILE* out = fopen(name.c_str(), "wb");
  if (!out) return;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

std::string archive_write(const std::string& name, const std::vector<ZN_IO_PACK_ENTRY>& entries, uint8_t table_xor)
{
  std::string bytes = zn_io_pack_build(entries, table_xor);
  file_write(name, bytes);
  return bytes;
}

void error_clear()
{
  zn_error_current_module = -1;
  zn_error_current_code = -1;
}

int32_t io_error()
{
  return zn_error_current_module == zn_io_module_id() ? zn_error_current_code : -1;
}

void expect_reports(const std::vector<ReportCase>& cases, const std::function<std::string()>& log) {
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The log only counts from this length on, so text reported by an earlier case can't satisfy
    // this one.
    const size_t before = log().size();
    c.call();
    const std::string raised = log().substr(before);
    EXPECT_NE(raised.find(c.text), std::string::npos) << raised;
  }
}
