// Stands in until the static lighting pass over model face groups is built.
#include "gen_ligh.h"

void zn_3d_light_compute_spheres(ZN_3D_WORLD*) {}
