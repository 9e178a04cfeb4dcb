// Input devices: keyboard, mouse and joystick.
#pragma once

#include <cstdint>

// Non-zero takes mouse and keyboard, 0 lets go of them; the state tables are cleared either way.
void zn_input_enable(int32_t flag);
