// The help text that "/?", "-?", "-h" and "--help" show.
#pragma once

namespace vexa {

extern const char kHelpText[];

}  // namespace vexa
