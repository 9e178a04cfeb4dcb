// Screen snapshots: the screen written to the next free "Snap%04d" picture in the current folder.
#pragma once

#include <cstdint>

// The writer's result, or 0 (no free name, or a driver that cannot read the frame back). In 3D mode
// the frame on screen cannot be read between frames: the snapshot is only asked for (result 1) and
// the renderer's frame end writes it from the next frame, before that frame is shown.
int32_t zn_dsp_snapshot();
bool zn_dsp_snapshot_pending();
// Writes the snapshot asked for and clears the request: the writer's result, or 0 (none asked for,
// or no free name).
int32_t zn_dsp_snapshot_take();
