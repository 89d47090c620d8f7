// Structure starts: each kind's default bytes, from its row of the structure
// table, laid at the write position of the message buffer, where structures
// may lie at any byte offset.
#include "compose/arena.h"

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstring>

#include "base/end_run.h"
#include "base/output.h"
#include "base/run_context.h"

namespace vexa {

// Copies through memcpy rather than a pointer cast, because structures lie at any byte offset and
// a direct 32-bit read there could be misaligned.
std::int32_t LoadLong(const std::uint8_t* at) {
  std::int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void StoreLong(std::uint8_t* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

// Until a script lays an MQMD in the message, MQMD field keywords fill the put descriptor itself;
// after that they fill the latest one laid.
std::uint8_t* CurrentMQMD() {
  if (composition.currentMQMD == kNoPosition) {
    return reinterpret_cast<std::uint8_t*>(&run.putDescriptor);
  }
  return composition.messageBuffer.get() + composition.currentMQMD;
}

// The offset is only meaningful once a structure of this kind was started.
std::uint8_t* CurrentStructure(StructureKind kind) {
  if (Row(kind).role == Role::Descriptor) return CurrentMQMD();
  return composition.messageBuffer.get() + composition.current[Index(kind)];
}

void RequireRoom(std::int64_t position, std::int64_t count, int runMode) {
  // Checked in 64 bits so the sum cannot overflow: position 32760 with count 12 against capacity
  // 32768 gives 32772 and ends the run.
  if (position < 0 || count < 0 || position + count > settings.bufferCapacity) {
    FailRun(runMode, Level::Below2, "\nBuffer Space has been exceeded. Increase MESSAGELENGTH");
  }
}

// ------------------------------------------------------------- structures

void InitStructure(StructureKind kind, std::uint8_t* at, int runMode) {
  const StructureRow& row = Row(kind);
  std::memcpy(at, row.defaults.data(), row.defaults.size());
  switch (row.characterSet) {
    case CharacterSetRule::Left:
      break;
    case CharacterSetRule::Taken:
      composition.currentCharacterSet = LoadLong(at + row.codedCharSetId);
      break;
    case CharacterSetRule::InheritedInGetMode:
      if (runMode != kPutMode) StoreLong(at + row.codedCharSetId, composition.currentCharacterSet);
      break;
  }
}

void StartStructure(StructureKind kind, int runMode) {
  const StructureRow& row = Row(kind);
  // The room check comes first, so a structure that does not fit ends the run before any offset or
  // byte changes.
  RequireRoom(composition.writePosition, row.size, runMode);
  if (row.role == Role::Descriptor) composition.currentMQMD = composition.writePosition;
  composition.current[Index(kind)] = composition.writePosition;
  composition.started[Index(kind)] = true;
  InitStructure(kind, composition.messageBuffer.get() + composition.writePosition, runMode);
  // An MQRFH2 started right after an MQRFH of 36 bytes adds its own size to those 36; any other
  // kind resets the length to its own size.
  composition.structureLength = row.addsToStructureLength ? composition.structureLength + row.size : row.size;
  composition.writePosition += row.size;
}

}  // namespace vexa
