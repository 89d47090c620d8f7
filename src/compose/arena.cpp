// Structure starts and default values of every structure kind. Structures are
// built in an aligned local copy and then copied into the message buffer,
// where they may lie at any byte offset.
#include "compose/arena.h"

#include <cstddef>
#include <cstring>

#include <vexamq/mqi.h>

#include "run/entry.h"
#include "run/output.h"
#include "run/run_state.h"
#include "run/settings.h"

namespace vexa {

Composition composition;

namespace {

template <typename T>
void Lay(std::uint8_t* at, const T& structure) {
  std::memcpy(at, &structure, sizeof structure);
}

constexpr std::int32_t kSizes[kStructureKinds] = {
    sizeof(MQMD),  sizeof(MQMDE), sizeof(MQDLH),  sizeof(MQIIH),  sizeof(MQCIH),
    sizeof(MQRMH), sizeof(MQWIH), sizeof(MQSAPH), sizeof(MQRFH),  sizeof(MQRFH2),
    sizeof(MQCFH), sizeof(MQCFIN), sizeof(MQCFST), sizeof(MQCFIL), sizeof(MQCFSL),
};

void Initialise(StructureKind kind, std::uint8_t* at, int runMode) {
  switch (kind) {
    case StructureKind::MQMD: InitMQMD(at); break;
    case StructureKind::MQMDE: InitMQMDE(at); break;
    case StructureKind::MQDLH: InitMQDLH(at); break;
    case StructureKind::MQIIH: InitMQIIH(at); break;
    case StructureKind::MQCIH: InitMQCIH(at); break;
    case StructureKind::MQRMH: InitMQRMH(at); break;
    case StructureKind::MQWIH: InitMQWIH(at); break;
    case StructureKind::MQSAPH: InitMQSAPH(at); break;
    case StructureKind::MQRFH: InitMQRFH(at); break;
    case StructureKind::MQRFH2: InitMQRFH2(at, runMode); break;
    case StructureKind::MQCFH: InitMQCFH(at); break;
    case StructureKind::MQCFIN: InitMQCFIN(at); break;
    case StructureKind::MQCFST: InitMQCFST(at); break;
    case StructureKind::MQCFIL: InitMQCFIL(at); break;
    case StructureKind::MQCFSL: InitMQCFSL(at); break;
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
  Lay(at, md);
  composition.currentCharacterSet = md.CodedCharSetId;
}

void InitMQMDE(std::uint8_t* at) {
  MQMDE mde = {MQMDE_DEFAULT};
  Lay(at, mde);
  composition.currentCharacterSet = mde.CodedCharSetId;
}

void InitMQDLH(std::uint8_t* at) {
  MQDLH dlh = {MQDLH_DEFAULT};
  Lay(at, dlh);
  composition.currentCharacterSet = dlh.CodedCharSetId;
}

void InitMQIIH(std::uint8_t* at) {
  MQIIH iih = {MQIIH_DEFAULT};
  Lay(at, iih);
  composition.currentCharacterSet = iih.CodedCharSetId;
}

void InitMQCIH(std::uint8_t* at) {
  MQCIH cih = {MQCIH_DEFAULT};
  Lay(at, cih);
  composition.currentCharacterSet = cih.CodedCharSetId;
}

void InitMQRMH(std::uint8_t* at) {
  MQRMH rmh = {MQRMH_DEFAULT};  // StrucLength stays 0 unless the script sets it
  Lay(at, rmh);
  composition.currentCharacterSet = rmh.CodedCharSetId;
}

void InitMQWIH(std::uint8_t* at) {
  MQWIH wih = {MQWIH_DEFAULT};
  wih.StrucLength = 0;  // stays 0 unless the script sets it
  Lay(at, wih);
  composition.currentCharacterSet = wih.CodedCharSetId;
}

void InitMQSAPH(std::uint8_t* at) {
  MQSAPH saph = {MQSAPH_DEFAULT};
  Lay(at, saph);
}

void InitMQRFH(std::uint8_t* at) {
  MQRFH rfh = {MQRFH_DEFAULT};
  Lay(at, rfh);
  composition.currentCharacterSet = rfh.CodedCharSetId;
}

void InitMQRFH2(std::uint8_t* at, int runMode) {
  MQRFH2 rfh2 = {MQRFH2_DEFAULT};
  rfh2.CodedCharSetId = runMode == kPutMode ? MQCCSI_INHERIT : composition.currentCharacterSet;
  rfh2.NameValueCCSID = 437;
  Lay(at, rfh2);
}

void InitMQCFH(std::uint8_t* at) {
  MQCFH cfh = {MQCFH_DEFAULT};
  Lay(at, cfh);
}

void InitMQCFIN(std::uint8_t* at) {
  MQCFIN cfin = {MQCFIN_DEFAULT};
  Lay(at, cfin);
}

void InitMQCFST(std::uint8_t* at) {
  MQCFST cfst = {MQCFST_DEFAULT};
  Lay(at, cfst);
  composition.currentCharacterSet = cfst.CodedCharSetId;
}

void InitMQCFIL(std::uint8_t* at) {
  MQCFIL cfil = {MQCFIL_DEFAULT};
  Lay(at, cfil);
}

void InitMQCFSL(std::uint8_t* at) {
  MQCFSL cfsl = {MQCFSL_DEFAULT};
  Lay(at, cfsl);
}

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
