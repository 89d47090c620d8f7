#include "run/options.h"

namespace vexa {
bool ProcessOptionKeyword(std::string_view, int) { return false; }
}  // namespace vexa
