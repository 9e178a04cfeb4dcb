// Screen snapshots: the screen written to the next free "Snap%04d" picture in the current folder.
#pragma once

#include <cstdint>

#include "zn_dsp_rect.h"

// The writer's result, or 0 (no free name, or a driver that cannot read the frame back).
int32_t zn_dsp_snapshot();
