// The resource tables as the resource service reads them (inside src/os only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_res.h"

namespace osres {

struct MenuRow {
  uint8_t depth;
  uint32_t flags;  // MF_POPUP, MF_SEPARATOR or MF_STRING
  uint32_t id;
  const char* text;
};

struct MenuTemplate {
  uint16_t langid;
  const MenuRow* rows;
  size_t count;
};

}  // namespace osres

const char* osres_menu_name();
const osres::MenuTemplate* osres_menu_at(size_t i);
const OS_DLG_TEMPLATE* osres_about();
const char* osres_string(uint32_t id);
