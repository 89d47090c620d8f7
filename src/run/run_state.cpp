/*
 * Defines the one RunState object, run, shared by the whole run.
 */
#include "run/run_state.h"

namespace vexa {
RunState run;
}
