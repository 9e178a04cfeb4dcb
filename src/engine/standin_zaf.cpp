// Stands in until the ZAF reader and the skinning are built.
#include "gen_zaf.h"

int32_t gen_zaf_load(GEN_ZAF*, const char*) { return -1; }
void gen_zaf_free(GEN_ZAF*) {}
int32_t gen_zaf_find_animation(GEN_ZAF*, const char*) { return -1; }
void gen_zo2_compute_skeletal(GEN_ZO2_MODEL*, ZN_3D_OBJECT_STATE*, GEN_ZAF*) {}
void gen_zo2_free_skeletal_scratch() {}
