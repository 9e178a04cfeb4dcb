// Stands in until the input module is built.
#include "zn_input.h"

void zn_input_enable(int32_t) {}
