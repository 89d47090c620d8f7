// The script reader and its section state machine. DispatchRecord offers each
// record to the steps of the grammar in a fixed order; the section flags say
// which steps may take it.
#include "run/reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "compose/arena.h"
#include "compose/data_section.h"
#include "compose/decoder.h"
#include "headers/mqmd_keywords.h"
#include "queue/session.h"
#include "run/entry.h"
#include "run/options.h"
#include "run/output.h"
#include "run/record.h"
#include "run/run_state.h"
#include "run/section_flags.h"
#include "run/settings.h"

namespace vexa {

SectionFlags flags;

namespace {

constexpr bool SectionFlags::*kStructureFlag[kStructureKinds] = {
    &SectionFlags::inMQMD,   &SectionFlags::inMQMDE,  &SectionFlags::inMQDLH,  &SectionFlags::inMQIIH,
    &SectionFlags::inMQCIH,  &SectionFlags::inMQRMH,  &SectionFlags::inMQWIH,  &SectionFlags::inMQSAPH,
    &SectionFlags::inMQRFH,  &SectionFlags::inMQRFH2, &SectionFlags::inMQCFH,  &SectionFlags::inMQCFIN,
    &SectionFlags::inMQCFST, &SectionFlags::inMQCFIL, &SectionFlags::inMQCFSL,
};

using KeywordSet = bool (*)(std::string_view record, int runMode);

// The keyword set of each structure kind, in the order the reader offers a
// record to them (kinds without field keywords yet have none).
constexpr KeywordSet kKeywordSets[kStructureKinds] = {
    ProcessMQMDKeyword,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// A header keyword: how it is matched and what starting it does besides
// laying the structure.
struct HeaderKeyword {
  const char* keyword;
  StructureKind kind;
  bool exactMQMD;  // "MQMD" followed by a blank, tab or line end, or nothing
};

// Tried in order: the first match wins. "MQRFH2" stands before "MQRFH", and
// "MQMDE" after the exact MQMD forms, so neither hides the other.
constexpr HeaderKeyword kHeaderKeywords[] = {
    {"MQMD", StructureKind::MQMD, true},      {"MQMDE", StructureKind::MQMDE, false},
    {"MQDLH", StructureKind::MQDLH, false},   {"MQIIH", StructureKind::MQIIH, false},
    {"MQCIH", StructureKind::MQCIH, false},   {"MQRMH", StructureKind::MQRMH, false},
    {"MQWIH", StructureKind::MQWIH, false},   {"MQSAPH", StructureKind::MQSAPH, false},
    {"MQRFH2", StructureKind::MQRFH2, false}, {"MQRFH", StructureKind::MQRFH, false},
    {"MQCFH", StructureKind::MQCFH, false},
};

constexpr HeaderKeyword kPcfKeywords[] = {
    {"MQCFIN", StructureKind::MQCFIN, false},
    {"MQCFST", StructureKind::MQCFST, false},
    {"MQCFIL", StructureKind::MQCFIL, false},
    {"MQCFSL", StructureKind::MQCFSL, false},
};

bool Matches(const HeaderKeyword& entry, std::string_view record) {
  return entry.exactMQMD ? IsMQMDKeywordRecord(record) : BeginsWith(record, entry.keyword);
}

// Lays the structure and opens it for its field keywords.
void OpenStructure(StructureKind kind, int runMode) {
  flags.ClearStructureFlags();
  flags.optionsActive = false;
  flags.In(kind) = true;
  StartStructure(kind, runMode);
  if (kind != StructureKind::MQMD && !composition.fixedLength) {
    composition.messageLength += StructureSize(kind);
  }
}

[[noreturn]] void InputError(Level level, const char* message, int runMode) {
  Print(level, "%s", message);
  run.exitCode = 1;
  EndRun(run.exitCode, runMode);
}

void EchoRecord(std::string_view record) {
  if (!ShouldPrint(Level::Only1)) return;
  // Shown as text: up to its first zero byte and at most 600 characters.
  std::size_t length = record.size() < 600 ? record.size() : 600;
  const void* zero = std::memchr(record.data(), '\0', length);
  if (zero != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(zero) - record.data());
  Print(Level::Only1, "\nRecord read:\t");
  PrintBytes(Level::Only1, record.data(), length);
}

bool IsBlankRecord(std::string_view record) {
  return record.empty() || record[0] == ' ' || record[0] == '\t' || record[0] == '\n';
}

}  // namespace

bool& SectionFlags::In(StructureKind kind) { return this->*kStructureFlag[Index(kind)]; }

void SectionFlags::ClearStructureFlags() {
  for (bool SectionFlags::*flag : kStructureFlag) this->*flag = false;
}

int ReadScript(int runMode) {
  char* line = nullptr;
  std::size_t capacity = 0;
  // Released however the reading ends, also when a test's EndRun unwinds.
  const std::unique_ptr<char*, void (*)(char**)> release(&line, [](char** p) { std::free(*p); });
  ssize_t length;
  while ((length = getline(&line, &capacity, run.input)) > 0) {
    std::size_t size = static_cast<std::size_t>(length);
    // A script written with CR LF line ends reads like one written with LF.
    if (size >= 2 && line[size - 1] == '\n' && line[size - 2] == '\r') {
      line[size - 2] = '\n';
      --size;
    }
    DispatchRecord(std::string_view(line, size), runMode);
  }
  // The reading stops at the end of the script or where it could not go on;
  // a script read only in part must never pass for a shorter one.
  if (std::ferror(run.input) || !std::feof(run.input)) {
    const int cause = errno;
    Print(Level::Always, "\nThe script could not be read: %s\n\n", std::strerror(cause));
    run.exitCode = 1;
    EndRun(run.exitCode, runMode);
  }
  return runMode;
}

void DispatchRecord(std::string_view record, int runMode) {
  // 1. Comments.
  if (BeginsWith(record, "#")) {
    EchoRecord(record);
    return;
  }
  // 2. Echo.
  EchoRecord(record);
  // 3. Blank records, outside data sections.
  if (IsBlankRecord(record) && !flags.inDataSection) return;
  // 4. The OPTIONS block: only the first record that gets this far can open it.
  if (flags.optionsPossible) {
    flags.optionsPossible = false;
    if (BeginsWith(record, "OPTIONS")) {
      flags.optionsActive = true;
      return;
    }
  }
  if (flags.optionsActive) {
    if (ProcessOptionKeyword(record, runMode)) return;
    flags.optionsActive = false;
  }
  // 5. TESTSTART.
  if (flags.testStartExpected) {
    if (!BeginsWith(record, "TESTSTART")) {
      InputError(Level::Always, "Input file in error -- Unknown Keyword", runMode);
    }
    run.testOpen = true;
    flags.testStartExpected = false;
    flags.optionsPossible = false;
    flags.testEndAccepted = true;
    flags.mqmdRequired = true;
    return;
  }
  // 6. TESTEND.
  if (flags.testEndAccepted && BeginsWith(record, "TESTEND")) {
    run.testOpen = false;
    run.testCompleted = 1;
    flags.mqmdRequired = false;
    flags.headerKeywordsAllowed = false;
    flags.inDataSection = false;
    if (runMode == kPutMode) Print(Level::Below2, "\nEnd of message definition... putting to queue...\n");
    flags.testStartExpected = true;
    return;
  }
  // 7. The test body: the MQMD record, its fields, STARTDATA, ENDDATA.
  if (flags.mqmdRequired) {
    if (!IsMQMDKeywordRecord(record)) {
      InputError(Level::Below2, "Input file in error -- MQMD keyword missing or out of order\n", runMode);
    }
    flags.headerKeywordsAllowed = true;
    flags.firstMQMDActive = true;
    flags.startDataAllowed = true;
    flags.mqmdRequired = false;
    flags.pcfKeywordsAllowed = false;
    return;
  }
  if (flags.firstMQMDActive && ProcessMQMDKeyword(record, runMode)) return;
  if (flags.startDataAllowed && ProcessStartData(record, runMode)) return;
  if (flags.endDataExpected && ProcessEndData(record, runMode)) return;
  // 8. Header and PCF keywords.
  if (flags.headerKeywordsAllowed && RecogniseHeaderKeyword(record, runMode)) {
    ++run.headerCount;
    return;
  }
  if (flags.pcfKeywordsAllowed && RecognisePcfKeyword(record, runMode)) return;
  // 9. Data.
  if (flags.inDataSection) {
    ProcessDataRecord(record, runMode);
    return;
  }
  // 10 to 12. Field keywords of the open structure.
  for (std::size_t kind = 0; kind < kStructureKinds; ++kind) {
    if (flags.*kStructureFlag[kind] && kKeywordSets[kind] != nullptr && kKeywordSets[kind](record, runMode)) {
      return;
    }
  }
  // 13. Nothing took it.
  InputError(Level::Always, "Input file in error -- Keyword (possibly STARTDATA) missing or out of order\n", runMode);
}

bool RecogniseHeaderKeyword(std::string_view record, int runMode) {
  flags.firstMQMDActive = false;
  // Every header keyword begins with "MQ"; data records inside a section
  // reach this step one by one, so most are turned away here at once.
  if (!BeginsWith(record, "MQ")) return false;
  for (const HeaderKeyword& entry : kHeaderKeywords) {
    if (!Matches(entry, record)) continue;
    OpenStructure(entry.kind, runMode);
    if (entry.kind != StructureKind::MQMD) composition.hasHeaders = true;
    if (entry.kind == StructureKind::MQRFH2) flags.rfh2InProgress = true;
    if (entry.kind == StructureKind::MQCFH) flags.pcfKeywordsAllowed = true;
    return true;
  }
  return false;
}

bool RecognisePcfKeyword(std::string_view record, int runMode) {
  flags.firstMQMDActive = false;
  flags.startDataAllowed = false;
  if (!BeginsWith(record, "MQCF")) return false;
  for (const HeaderKeyword& entry : kPcfKeywords) {
    if (!Matches(entry, record)) continue;
    OpenStructure(entry.kind, runMode);
    flags.pcfKeywordsAllowed = true;
    flags.mqmdRequired = false;
    flags.headerKeywordsAllowed = false;
    if (entry.kind == StructureKind::MQCFST) dataSection.cfstInProgress = true;
    if (entry.kind == StructureKind::MQCFIL) dataSection.cfilInProgress = true;
    if (entry.kind == StructureKind::MQCFSL) dataSection.cfslInProgress = true;
    return true;
  }
  return false;
}

void ApplyStartDataTransition() {
  flags.testEndAccepted = false;
  flags.testStartExpected = false;
  flags.optionsPossible = false;
  flags.optionsActive = false;
  flags.firstMQMDActive = false;
  // The list structures' data follow them: they stay open.
  const bool cfil = flags.inMQCFIL;
  const bool cfsl = flags.inMQCFSL;
  flags.ClearStructureFlags();
  flags.inMQCFIL = cfil;
  flags.inMQCFSL = cfsl;
  flags.inDataSection = true;
  flags.endDataExpected = true;
  flags.startDataAllowed = false;
}

void ApplyEndDataTransition() {
  flags.inDataSection = false;
  flags.endDataExpected = false;
  flags.startDataAllowed = true;
  flags.testEndAccepted = true;
  flags.headerKeywordsAllowed = true;
  flags.mqmdRequired = false;
  flags.pcfKeywordsAllowed = false;
  if (flags.rfh2InProgress) {
    // A further name/value element of the MQRFH2 may follow.
    flags.inMQRFH = false;
    flags.inMQCFH = false;
    flags.inMQCFIN = false;
    flags.inMQCFST = false;
    flags.inMQCFIL = false;
    flags.inMQCFSL = false;
    flags.inMQRFH2 = true;
  }
}

void ResetRunState(int runMode) {
  flags = SectionFlags{};
  flags.testStartExpected = true;
  flags.optionsPossible = true;

  composition.messageLength = 0;
  run.debugLevel = 0;
  run.testCompleted = 0;
  settings.commitMQ = false;
  settings.rollbackMQ = false;
  std::memset(run.queueManagerName, 0, sizeof run.queueManagerName);
  std::memset(run.queueName, 0, sizeof run.queueName);

  settings.Openoptions = runMode == kPutMode ? kPutOpenOptions : kGetOpenOptions;
  settings.closeOptions = MQCO_NONE;

  InitMQMD(CurrentMQMD());

  session.od = MQOD{MQOD_DEFAULT};
  std::memcpy(session.od.DynamicQName, "DYN.DYNM06.*", 12);
  settings.pmo = MQPMO{MQPMO_DEFAULT};
  settings.pmo.Version = MQPMO_VERSION_2;
  settings.pmo.Options = MQPMO_NONE;
  settings.gmo = MQGMO{MQGMO_DEFAULT};
  settings.gmo.Version = MQGMO_VERSION_3;
  settings.gmo.Options = kDefaultGetOptions;
  settings.gmo.WaitInterval = 0;
  settings.gmo.MatchOptions = MQMO_NONE;

  const DecodeState defaults;
  std::memcpy(decode.sDelimiter, defaults.sDelimiter, sizeof decode.sDelimiter);
  std::memcpy(decode.sTextDelimiter, defaults.sTextDelimiter, sizeof decode.sTextDelimiter);
  std::memcpy(decode.sFileDelimiter, defaults.sFileDelimiter, sizeof decode.sFileDelimiter);
}

}  // namespace vexa
