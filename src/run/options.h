// The OPTIONS block: one keyword table of run-wide settings.
#pragma once

#include <string_view>

namespace vexa {

// Applies the record if it is an option keyword and answers true; answers
// false, changing nothing, for any other record.
bool ProcessOptionKeyword(std::string_view record, int runMode);

}  // namespace vexa
