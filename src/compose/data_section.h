// Data sections: STARTDATA ... ENDDATA and the data records between them.
#pragma once

#include <string_view>

namespace vexa {

// Data-section state; ENDDATA resets what a section leaves behind.
struct DataSectionState {
  bool cfstInProgress = false;  // an MQCFST was started and its string is still to come
  bool cfilInProgress = false;  // likewise for the integer list of an MQCFIL
  bool cfslInProgress = false;  // likewise for the string list of an MQCFSL
};

extern DataSectionState dataSection;

// Opens a data section if the record is STARTDATA; answers whether it was.
bool ProcessStartData(std::string_view record, int runMode);
// Decodes one data record and appends it to the message.
void ProcessDataRecord(std::string_view record, int runMode);
// Closes the data section if the record is ENDDATA; answers whether it was.
bool ProcessEndData(std::string_view record, int runMode);

}  // namespace vexa
