// 2D surfaces: the DirectDraw substitute of the platform layer.
#pragma once

#include <cstdint>

#include "os_types.h"

struct OS_DDRAW;
struct OS_SURFACE;
struct OS_DDPALETTE;
struct OS_DDCLIPPER;

uint32_t os_ddraw_release(OS_DDRAW*);
uint32_t os_surface_release(OS_SURFACE*);
uint32_t os_surface_palette_release(OS_DDPALETTE*);
uint32_t os_surface_clipper_release(OS_DDCLIPPER*);
int32_t os_surface_restore(OS_SURFACE*);
int32_t os_surface_palette_set(OS_SURFACE*, OS_DDPALETTE*);
int32_t os_surface_flip_to_gdi(OS_DDRAW*);
