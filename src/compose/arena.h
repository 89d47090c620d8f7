// The header arena: structures laid with their defaults, one after another,
// at the write position of the message buffer, and the composition values
// that later keywords and data sections read.
#pragma once

#include <cstdint>
#include <memory>

#include "base/run_context.h"

namespace vexa {

// Size a structure of this kind takes in the message.
std::int32_t StructureSize(StructureKind kind);

// The bytes of the MQMD that MQMD field keywords fill now.
std::uint8_t* CurrentMQMD();
// The bytes of the latest structure of this kind (MQMD: CurrentMQMD()).
// REQUIRES: one was started.
std::uint8_t* CurrentStructure(StructureKind kind);

// Initialisers: write every default value of the structure at `at`. Those that
// write a CodedCharSetId make it the current character set, except MQSAPH and
// MQCFSL. MQRFH2's CodedCharSetId depends on the run mode and never changes
// the current character set.
void InitMQMD(std::uint8_t* at);
void InitMQMDE(std::uint8_t* at);
void InitMQDLH(std::uint8_t* at);
void InitMQIIH(std::uint8_t* at);
void InitMQCIH(std::uint8_t* at);
void InitMQRMH(std::uint8_t* at);
void InitMQWIH(std::uint8_t* at);
void InitMQSAPH(std::uint8_t* at);
void InitMQRFH(std::uint8_t* at);
void InitMQRFH2(std::uint8_t* at, int runMode);
void InitMQCFH(std::uint8_t* at);
void InitMQCFIN(std::uint8_t* at);
void InitMQCFST(std::uint8_t* at);
void InitMQCFIL(std::uint8_t* at);
void InitMQCFSL(std::uint8_t* at);

// Structure start: lays the kind's defaults at writePosition, records its size
// in structureLength (MQRFH and MQRFH2 add to it) and moves writePosition past
// it. messageLength is the caller's. A structure that does not fit in the
// message buffer ends the run with the buffer message before anything is
// written.
void StartStructure(StructureKind kind, int runMode);
void StartMQMD(int runMode);
void StartMQMDE(int runMode);
void StartMQDLH(int runMode);
void StartMQIIH(int runMode);
void StartMQCIH(int runMode);
void StartMQRMH(int runMode);
void StartMQWIH(int runMode);
void StartMQSAPH(int runMode);
void StartMQRFH(int runMode);
void StartMQRFH2(int runMode);
void StartMQCFH(int runMode);
void StartMQCFIN(int runMode);
void StartMQCFST(int runMode);
void StartMQCFIL(int runMode);
void StartMQCFSL(int runMode);

// Ends the run with "\nBuffer Space has been exceeded. Increase MESSAGELENGTH"
// unless `count` more bytes fit at `position` of the message buffer.
void RequireRoom(std::int64_t position, std::int64_t count, int runMode);

// Reads or writes a 32-bit integer at any (possibly unaligned) address.
std::int32_t LoadLong(const std::uint8_t* at);
void StoreLong(std::uint8_t* at, std::int32_t value);

}  // namespace vexa
