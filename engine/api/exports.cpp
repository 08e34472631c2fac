// STUB: the 46 exports (engine core).
#include "api/engine_state.h"
