// Screen metrics of the platform layer.
#pragma once

#include "os_types.h"

int os_display_metric_get(int sm);          // SM_CXSCREEN 0 / SM_CYSCREEN 1: the desktop size
bool os_display_work_area_get(OS_RECT* r);  // SPI_GETWORKAREA

struct OS_DISPLAY_METRICS {
  int32_t screen_w, screen_h;
  OS_RECT work_area;
};
// Seam: fixed metrics for tests; null goes back to the real display.
void os_display_metrics_fake_set(const OS_DISPLAY_METRICS* m);

