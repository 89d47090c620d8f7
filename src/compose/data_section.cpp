// Data sections (grammar only so far: the sections open and close; their
// records are not yet appended to the message).
#include "compose/data_section.h"

#include "run/reader.h"
#include "run/record.h"

namespace vexa {

DataSectionState dataSection;

bool ProcessStartData(std::string_view record, int) {
  if (!BeginsWith(record, "STARTDATA")) return false;
  ApplyStartDataTransition();
  return true;
}

void ProcessDataRecord(std::string_view, int) {}

bool ProcessEndData(std::string_view record, int) {
  if (!BeginsWith(record, "ENDDATA")) return false;
  ApplyEndDataTransition();
  return true;
}

}  // namespace vexa
