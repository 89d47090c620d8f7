/*
 * Defines the run state record, starting from the declaration's defaults.
 */
#include "base/run_state.h"

namespace vexa {
RunState run;
}
