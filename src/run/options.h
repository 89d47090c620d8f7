// The OPTIONS block: one keyword table of run-wide settings. Each option
// record sets a field of RunSettings, the run state, the decode state or the
// composition, and echoes it.
#pragma once

#include <string_view>

namespace vexa {

// Applies the record if it is an option keyword and answers true; answers
// false, changing nothing, for any other record. Refused values (a delimiter
// longer than 255 bytes or beginning with a zero byte, a MESSAGELENGTH outside
// 1..104857600, a name longer than 48 characters) end the run as a failure.
bool ProcessOptionKeyword(std::string_view record, int runMode);

}  // namespace vexa
