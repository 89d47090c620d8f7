/*
 * Defines the run settings, which start at their declared defaults.
 */
#include "base/settings.h"

namespace vexa {
RunSettings settings;
}
