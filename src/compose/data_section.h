// Data sections: STARTDATA ... ENDDATA and the data records between them.
// A section's records are decoded (plain text, text spans, hexadecimal spans,
// included files) and appended to the message buffer by the rule of the
// structure the section belongs to; ENDDATA pads the section, adds it to the
// message length and completes that structure's length fields. This is also
// where the message buffer's capacity is guarded for data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_context.h"

namespace vexa {

// Opens a data section if the record begins with STARTDATA and answers
// whether it did. Reads n (and m while an MQCFSL is in progress), places the
// data start, prefills n (n x m) blanks there. A negative n, an m below 1, or
// a prefill past the buffer's end ends the run as a failure.
bool ProcessStartData(std::string_view record, int runMode);

// Decodes one data record (its text up to the line end, leading and trailing
// blanks and tabs dropped outside text spans, included files taken in line by
// line) and appends the bytes by the section's rule. Any write that would
// pass the buffer's end, an unreadable or self-including file, a file that is
// not a regular file, included files that decode to more bytes than the
// buffer holds, or an unreadable MQCFIL value ends the run as a failure.
void ProcessDataRecord(std::string_view record, int runMode);

// Closes the data section if the record begins with ENDDATA and answers
// whether it did: pads the section to a multiple of 4 (unless nonAlign), adds
// it to messageLength (unless fixedLength) and fills the length fields of the
// structure it belongs to that no keyword gave. A file reference still open
// ends the run as a failure.
bool ProcessEndData(std::string_view record, int runMode);

// Completes the length fields of the current string structure of `kind`
// (MQCFST) for a string of `length` bytes: StrucLength and StringLength,
// each unless its keyword gave it.
void CompleteStringLengths(StructureKind kind, std::int32_t length);

}  // namespace vexa
