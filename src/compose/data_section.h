// Data sections: STARTDATA ... ENDDATA and the data records between them.
// A section's records are decoded (plain text, text spans, hexadecimal spans,
// included files) and appended to the message buffer by the rule of the
// structure the section belongs to; ENDDATA pads the section, adds it to the
// message length and completes that structure's length fields. This is also
// where the message buffer's capacity is guarded for data.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// How a data record is appended.
enum class DataKind : std::uint8_t {
  General,      // application data and the string of an MQCFST
  RFHData,      // the name/value string of an MQRFH
  RFH2Data,     // a name/value folder of an MQRFH2
  IntegerList,  // the values of an MQCFIL
  StringList,   // the strings of an MQCFSL
};

// An included file, told apart from the others by device and inode so that
// different spellings of one name are recognised as the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // as the reference gave it, for messages
};

// Data-section state. One section is open at a time; ENDDATA resets what a
// section leaves behind, ResetAllRecords all of it.
struct DataSectionState {
  std::int32_t dataStart = 0;             // offset where the section's bytes begin
  std::int32_t n = 0;                     // first STARTDATA number: bytes; MQCFIL values; MQCFSL string length
  std::int32_t m = 1;                     // second STARTDATA number, MQCFSL only: the number of strings
  bool fixed = false;                     // a first number was given
  std::int32_t sectionByteCount = 0;      // bytes the records appended; the padded length after ENDDATA
  DataKind dataKind = DataKind::General;  // the rule the latest record was appended by
  std::int32_t listValueCount = 0;        // MQCFIL values written so far in this section
  std::int32_t sectionEnd = 0;            // writePosition as the section last left it

  // Set by the MQRFH and MQRFH2 keyword sets: the next section is name/value data.
  bool rfhDataAnnounced = false;
  bool rfh2DataAnnounced = false;

  bool cfstInProgress = false;  // an MQCFST was started and its string is still to come
  bool cfilInProgress = false;  // likewise for the integer list of an MQCFIL
  bool cfslInProgress = false;  // likewise for the string list of an MQCFSL

  // Given-by-keyword flags: a set flag keeps ENDDATA from computing that field.
  // The two MQRFH/MQRFH2 StrucLength flags stay set for the rest of the run.
  bool rfhStrucLengthGiven = false;
  bool rfh2StrucLengthGiven = false;
  bool rfh2NameValueLengthGiven = false;
  bool cfstStrucLengthGiven = false;
  bool cfstStringLengthGiven = false;
  bool cfilStrucLengthGiven = false;
  bool cfilCountGiven = false;
  bool cfslStrucLengthGiven = false;
  bool cfslStringLengthGiven = false;
  bool cfslCountGiven = false;

  // The work block that receives a record's decoded bytes; it only grows, so
  // records after the longest one need no allocation.
  std::unique_ptr<std::uint8_t[]> workBlock;
  std::size_t workCapacity = 0;

  // The files being included, outermost first.
  std::vector<FileIdentity> includeChain;
  // Bytes decoded from the outermost included file and the files it includes;
  // more than the message buffer's capacity ends the run.
  std::int64_t includedBytes = 0;
};

extern DataSectionState dataSection;

// Included files may nest at most this deep.
inline constexpr std::size_t kMaxIncludeDepth = 32;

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

}  // namespace vexa
