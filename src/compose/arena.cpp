// Structure starts and default values of every structure kind. Structures are
// built in an aligned local copy and then copied into the message buffer,
// where they may lie at any byte offset.
#include "compose/arena.h"

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstring>

#include "base/end_run.h"
#include "base/output.h"
#include "base/run_context.h"

namespace vexa {

namespace {

template <typename T>
void Lay(std::uint8_t* at, const T& structure) {
  std::memcpy(at, &structure, sizeof structure);
}

// Lays a structure whose CodedCharSetId becomes the current character set.
template <typename T>
void LayTakingCharacterSet(std::uint8_t* at, const T& structure) {
  Lay(at, structure);
  composition.currentCharacterSet = structure.CodedCharSetId;
}

constexpr std::int32_t kSizes[kStructureKinds] = {
    sizeof(MQMD),  sizeof(MQMDE),  sizeof(MQDLH),  sizeof(MQIIH),  sizeof(MQCIH),
    sizeof(MQRMH), sizeof(MQWIH),  sizeof(MQSAPH), sizeof(MQRFH),  sizeof(MQRFH2),
    sizeof(MQCFH), sizeof(MQCFIN), sizeof(MQCFST), sizeof(MQCFIL), sizeof(MQCFSL),
};

void Initialise(StructureKind kind, std::uint8_t* at, int runMode) {
  switch (kind) {
    case StructureKind::MQMD:
      InitMQMD(at);
      break;
    case StructureKind::MQMDE:
      InitMQMDE(at);
      break;
    case StructureKind::MQDLH:
      InitMQDLH(at);
      break;
    case StructureKind::MQIIH:
      InitMQIIH(at);
      break;
    case StructureKind::MQCIH:
      InitMQCIH(at);
      break;
    case StructureKind::MQRMH:
      InitMQRMH(at);
      break;
    case StructureKind::MQWIH:
      InitMQWIH(at);
      break;
    case StructureKind::MQSAPH:
      InitMQSAPH(at);
      break;
    case StructureKind::MQRFH:
      InitMQRFH(at);
      break;
    case StructureKind::MQRFH2:
      InitMQRFH2(at, runMode);
      break;
    case StructureKind::MQCFH:
      InitMQCFH(at);
      break;
    case StructureKind::MQCFIN:
      InitMQCFIN(at);
      break;
    case StructureKind::MQCFST:
      InitMQCFST(at);
      break;
    case StructureKind::MQCFIL:
      InitMQCFIL(at);
      break;
    case StructureKind::MQCFSL:
      InitMQCFSL(at);
      break;
  }
}

}  // namespace

std::int32_t StructureSize(StructureKind kind) { return kSizes[Index(kind)]; }

std::int32_t LoadLong(const std::uint8_t* at) {
  std::int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void StoreLong(std::uint8_t* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

std::uint8_t* CurrentMQMD() {
  if (composition.currentMQMD == kNoPosition) {
    return reinterpret_cast<std::uint8_t*>(&run.putDescriptor);
  }
  return composition.messageBuffer.get() + composition.currentMQMD;
}

std::uint8_t* CurrentStructure(StructureKind kind) {
  if (kind == StructureKind::MQMD) return CurrentMQMD();
  return composition.messageBuffer.get() + composition.current[Index(kind)];
}

void RequireRoom(std::int64_t position, std::int64_t count, int runMode) {
  if (position < 0 || count < 0 || position + count > settings.bufferCapacity) {
    Print(Level::Below2, "\nBuffer Space has been exceeded. Increase MESSAGELENGTH");
    run.exitCode = 1;
    EndRun(run.exitCode, runMode);
  }
}

// ------------------------------------------------------------- initialisers

void InitMQMD(std::uint8_t* at) {
  MQMD md = {MQMD_DEFAULT};
  md.Version = MQMD_VERSION_2;
  md.PutApplType = MQAT_WINDOWS_NT;
  LayTakingCharacterSet(at, md);
}

void InitMQMDE(std::uint8_t* at) { LayTakingCharacterSet(at, MQMDE{MQMDE_DEFAULT}); }

void InitMQDLH(std::uint8_t* at) { LayTakingCharacterSet(at, MQDLH{MQDLH_DEFAULT}); }

void InitMQIIH(std::uint8_t* at) { LayTakingCharacterSet(at, MQIIH{MQIIH_DEFAULT}); }

void InitMQCIH(std::uint8_t* at) { LayTakingCharacterSet(at, MQCIH{MQCIH_DEFAULT}); }

// The MQRMH's StrucLength stays 0 unless the script sets it.
void InitMQRMH(std::uint8_t* at) { LayTakingCharacterSet(at, MQRMH{MQRMH_DEFAULT}); }

void InitMQWIH(std::uint8_t* at) {
  MQWIH wih = {MQWIH_DEFAULT};
  wih.StrucLength = 0;  // stays 0 unless the script sets it
  LayTakingCharacterSet(at, wih);
}

void InitMQSAPH(std::uint8_t* at) { Lay(at, MQSAPH{MQSAPH_DEFAULT}); }

void InitMQRFH(std::uint8_t* at) { LayTakingCharacterSet(at, MQRFH{MQRFH_DEFAULT}); }

void InitMQRFH2(std::uint8_t* at, int runMode) {
  MQRFH2 rfh2 = {MQRFH2_DEFAULT};
  rfh2.CodedCharSetId = runMode == kPutMode ? MQCCSI_INHERIT : composition.currentCharacterSet;
  rfh2.NameValueCCSID = 437;
  Lay(at, rfh2);
}

void InitMQCFH(std::uint8_t* at) { Lay(at, MQCFH{MQCFH_DEFAULT}); }

void InitMQCFIN(std::uint8_t* at) { Lay(at, MQCFIN{MQCFIN_DEFAULT}); }

void InitMQCFST(std::uint8_t* at) { LayTakingCharacterSet(at, MQCFST{MQCFST_DEFAULT}); }

void InitMQCFIL(std::uint8_t* at) { Lay(at, MQCFIL{MQCFIL_DEFAULT}); }

void InitMQCFSL(std::uint8_t* at) { Lay(at, MQCFSL{MQCFSL_DEFAULT}); }

// ------------------------------------------------------------------ starts

void StartStructure(StructureKind kind, int runMode) {
  const std::int32_t size = StructureSize(kind);
  RequireRoom(composition.writePosition, size, runMode);
  std::uint8_t* at = composition.messageBuffer.get() + composition.writePosition;
  if (kind == StructureKind::MQMD) {
    composition.currentMQMD = composition.writePosition;
  }
  composition.current[Index(kind)] = composition.writePosition;
  composition.started[Index(kind)] = true;
  Initialise(kind, at, runMode);
  if (kind == StructureKind::MQRFH || kind == StructureKind::MQRFH2) {
    composition.structureLength += size;
  } else {
    composition.structureLength = size;
  }
  composition.writePosition += size;
}

void StartMQMD(int runMode) { StartStructure(StructureKind::MQMD, runMode); }
void StartMQMDE(int runMode) { StartStructure(StructureKind::MQMDE, runMode); }
void StartMQDLH(int runMode) { StartStructure(StructureKind::MQDLH, runMode); }
void StartMQIIH(int runMode) { StartStructure(StructureKind::MQIIH, runMode); }
void StartMQCIH(int runMode) { StartStructure(StructureKind::MQCIH, runMode); }
void StartMQRMH(int runMode) { StartStructure(StructureKind::MQRMH, runMode); }
void StartMQWIH(int runMode) { StartStructure(StructureKind::MQWIH, runMode); }
void StartMQSAPH(int runMode) { StartStructure(StructureKind::MQSAPH, runMode); }
void StartMQRFH(int runMode) { StartStructure(StructureKind::MQRFH, runMode); }
void StartMQRFH2(int runMode) { StartStructure(StructureKind::MQRFH2, runMode); }
void StartMQCFH(int runMode) { StartStructure(StructureKind::MQCFH, runMode); }
void StartMQCFIN(int runMode) { StartStructure(StructureKind::MQCFIN, runMode); }
void StartMQCFST(int runMode) { StartStructure(StructureKind::MQCFST, runMode); }
void StartMQCFIL(int runMode) { StartStructure(StructureKind::MQCFIL, runMode); }
void StartMQCFSL(int runMode) { StartStructure(StructureKind::MQCFSL, runMode); }

}  // namespace vexa
