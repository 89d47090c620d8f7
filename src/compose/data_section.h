// Data sections: STARTDATA ... ENDDATA and the data records between them.
#pragma once

#include <string_view>

namespace vexa {

// Opens a data section if the record is STARTDATA; answers whether it was.
bool ProcessStartData(std::string_view record, int runMode);
// Decodes one data record and appends it to the message.
void ProcessDataRecord(std::string_view record, int runMode);
// Closes the data section if the record is ENDDATA; answers whether it was.
bool ProcessEndData(std::string_view record, int runMode);

}  // namespace vexa
