// The menu bar in the current language and the submenus the display builds at run time.
#pragma once

#include <cstdint>

struct ZN_DSP_WINDOW_DESC;

// The Display menu's own items, as the menu resources number them.
constexpr uint32_t ZN_DSP_CMD_LOW_RES_FULLSCREEN = 50001;
constexpr uint32_t ZN_DSP_CMD_HIGH_RES_FULLSCREEN = 50002;
constexpr uint32_t ZN_DSP_CMD_FULLSCREEN = 50003;
constexpr uint32_t ZN_DSP_CMD_COLORS_64K = 50004;
constexpr uint32_t ZN_DSP_CMD_DEFAULT_SIZE = 50005;
// Commands numbered at run time.
constexpr uint32_t ZN_DSP_CMD_LANGUAGE = 50300;    // + slot
constexpr uint32_t ZN_DSP_CMD_RESOLUTION = 50100;  // + row
constexpr uint32_t ZN_DSP_CMD_MODE = 50201;        // + mode index
constexpr uint32_t ZN_DSP_CMD_DEFAULT_MODE = 50006;

void zn_dsp_menu_load(ZN_DSP_WINDOW_DESC* desc);
// Takes the bar off the window, kept aside for the show; puts the kept bar back when the window has
// none.
void zn_dsp_menu_bar_hide();
void zn_dsp_menu_bar_show();
bool zn_dsp_menu_lang_callback(uint16_t langid, void* context);
void zn_dsp_menu_language_build();
void zn_dsp_menu_resolution_build();
void zn_dsp_menu_display_update();
void zn_dsp_menu_mode_check(int16_t index);
// The language command 50300 + slot; 1 when the language changed.
int32_t zn_dsp_menu_language_command(int32_t slot);
