// The data-section state: the open section's numbers and counts, the marks
// that say which structure the next section belongs to, and the
// given-by-keyword flags of the length fields that ENDDATA completes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/structures.h"

namespace vexa {

// An included file, told apart from the others by device and inode so that
// different spellings of one name are recognised as the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // as the reference gave it, for messages
};

// Data-section state. One section is open at a time; ENDDATA resets what a
// section leaves behind, ResetRunState all of it.
struct DataSectionState {
  std::int32_t dataStart = 0;         // offset where the section's bytes begin
  std::int32_t n = 0;                 // first STARTDATA number: bytes; MQCFIL values; MQCFSL string length
  std::int32_t m = 1;                 // second STARTDATA number, MQCFSL only: the number of strings
  bool fixed = false;                 // a first number was given
  std::int32_t sectionByteCount = 0;  // bytes the records appended; the padded length after ENDDATA
  std::int32_t listValueCount = 0;    // MQCFIL values written so far in this section
  std::int32_t sectionEnd = 0;        // writePosition as the section last left it

  // By the kind's index: the next data section belongs to that structure. An
  // MQCFST, MQCFIL or MQCFSL marks it when it is started (its string or list
  // is still to come); the MQRFH and MQRFH2 keyword sets when they announce
  // name/value data. ENDDATA clears every mark.
  bool dataPending[kStructureKinds] = {};

  bool& Pending(StructureKind kind) { return dataPending[Index(kind)]; }
  // True when a structure whose data follow `rule` has its data pending.
  bool PendingWith(DataRule rule) const {
    for (const StructureRow& row : kStructures) {
      if (dataPending[Index(row.kind)] && row.data == rule) return true;
    }
    return false;
  }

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

}  // namespace vexa
