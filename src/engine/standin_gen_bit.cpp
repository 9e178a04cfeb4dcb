// Stands in until the engine bitmap utilities are built: loads nothing.
#include "gen_bit.h"

void gen_bit_load_with_alpha(ZN_BITMAP*, const char*, const char*) {}
