// Stands in until the surface service is built: no surface exists yet, so nothing is to release.
#include "os_surface.h"

uint32_t os_ddraw_release(OS_DDRAW*) { return 0; }
uint32_t os_surface_release(OS_SURFACE*) { return 0; }
uint32_t os_surface_palette_release(OS_DDPALETTE*) { return 0; }
uint32_t os_surface_clipper_release(OS_DDCLIPPER*) { return 0; }
int32_t os_surface_restore(OS_SURFACE*) { return 0; }
int32_t os_surface_palette_set(OS_SURFACE*, OS_DDPALETTE*) { return 0; }
int32_t os_surface_flip_to_gdi(OS_DDRAW*) { return 0; }
