// The composition values: where the next structure or data byte goes, the
// message length, and what later keywords and data sections read about the
// structures laid so far.
#pragma once

#include <cstdint>
#include <memory>

#include "base/structures.h"

namespace vexa {

inline constexpr std::int32_t kNoPosition = -1;

struct Composition {
  std::unique_ptr<std::uint8_t[]> messageBuffer;  // settings.bufferCapacity bytes
  std::int32_t writePosition = 0;                 // offset of the next structure or data byte
  std::int32_t structureLength = 0;               // size recorded by the last structure start, or data bytes counted
  std::int32_t messageLength = 0;                 // bytes from the buffer's start that the put sends
  bool fixedLength = false;                       // MESSAGELENGTH given: structures leave messageLength alone
  std::int32_t currentMQMD = kNoPosition;         // offset of an MQMD in the message; kNoPosition: the put descriptor
  std::int32_t current[kStructureKinds] = {};     // offset of the latest structure of each kind
  bool started[kStructureKinds] = {};             // a structure of that kind has been laid
  std::int32_t currentCharacterSet = 0;           // last CodedCharSetId set by a default or a keyword
  std::int32_t rfh2Position = kNoPosition;        // NameValueLength field of the current MQRFH2 element
  bool rfh2NewHeader = false;  // an MQRFH2 was begun since the last data section: its elements lie past it
  bool hasHeaders = false;     // a header other than MQMD, or a data section, was seen
};

}  // namespace vexa
