// The header arena: structures laid with their defaults, one after another,
// at the write position of the message buffer, and the composition values
// that later keywords and data sections read.
#pragma once

#include <cstdint>
#include <memory>

#include "base/run_context.h"

namespace vexa {

// The bytes of the MQMD that MQMD field keywords fill now.
std::uint8_t* CurrentMQMD();
// The bytes of the latest structure of this kind (MQMD: CurrentMQMD()).
// REQUIRES: one was started.
std::uint8_t* CurrentStructure(StructureKind kind);

// The initialiser: writes the kind's default bytes at `at` and applies its
// character-set rule (its default CodedCharSetId becomes the current character
// set; or, for MQRFH2 in get-and-compare mode, the field takes the current
// one).
void InitStructure(StructureKind kind, std::uint8_t* at, int runMode);

// Structure start: lays the kind's defaults at writePosition, records its size
// in structureLength (MQRFH and MQRFH2 add to it) and moves writePosition past
// it; an MQMD becomes the current MQMD. messageLength is the caller's. A
// structure that does not fit in the message buffer ends the run with the
// buffer message before anything is written.
void StartStructure(StructureKind kind, int runMode);

// Ends the run with "\nBuffer Space has been exceeded. Increase MESSAGELENGTH"
// unless `count` more bytes fit at `position` of the message buffer.
void RequireRoom(std::int64_t position, std::int64_t count, int runMode);

// Reads or writes a 32-bit integer at any (possibly unaligned) address.
std::int32_t LoadLong(const std::uint8_t* at);
void StoreLong(std::uint8_t* at, std::int32_t value);

}  // namespace vexa
