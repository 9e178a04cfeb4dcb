// The static lighting pass: bakes a planar light map, centred on one fixed point, into the texture
// coordinates and vertex colours of a model's face groups.
#pragma once

#include <cstdint>

struct GEN_ZO2_MODEL;

// Every reference of the model, each through its own matrix.
void gen_zo2_sl_process_model(GEN_ZO2_MODEL* model);
// The internal reference of one reference, placed by that reference's matrix. A refused internal
// reference is reported and left untouched.
void gen_zo2_sl_process_internal_reference(GEN_ZO2_MODEL* model, int32_t reference);
