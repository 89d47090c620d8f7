/*
 * Defines the one RunSettings object, settings, read across the run.
 */
#include "run/settings.h"

namespace vexa {
RunSettings settings;
}
