// The script reader and its section state machine. DispatchRecord offers each
// record to the steps of the grammar in a fixed order; the section flags say
// which steps may take it.
#include "run/reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/output.h"
#include "base/record.h"
#include "base/run_context.h"
#include "compose/arena.h"
#include "compose/data_section.h"
#include "headers/mqmd_keywords.h"
#include "run/entry.h"
#include "run/options.h"

namespace vexa {

namespace {

constexpr bool IsHeaderRole(Role role) { return role != Role::PcfParameter; }
constexpr bool IsPcfParameterRole(Role role) { return role == Role::PcfParameter; }

// The beginning that every keyword of the rows whose role `accepts` shares:
// a record without it names none of them.
constexpr std::string_view CommonStem(bool (*accepts)(Role)) {
  std::string_view stem;
  bool first = true;
  for (const StructureRow& row : kStructures) {
    if (!accepts(row.role)) continue;
    if (first) {
      stem = row.keyword;
      first = false;
      continue;
    }
    std::size_t same = 0;
    while (same < stem.size() && same < row.keyword.size() && stem[same] == row.keyword[same]) ++same;
    stem = stem.substr(0, same);
  }
  return stem;
}
constexpr std::string_view kHeaderStem = CommonStem(IsHeaderRole);
constexpr std::string_view kPcfStem = CommonStem(IsPcfParameterRole);

// Lays the structure, opens it for its field keywords and counts it in the
// message length; what else opening it does is its row's.
void OpenStructure(const StructureRow& row, int runMode) {
  flags.ClearStructureFlags();
  flags.optionsActive = false;
  flags.In(row.kind) = true;
  StartStructure(row.kind, runMode);
  if (row.role != Role::Descriptor && !composition.fixedLength) composition.messageLength += row.size;
  if (row.role == Role::Header || row.role == Role::PcfHeader) composition.hasHeaders = true;
  if (row.role == Role::PcfHeader || row.role == Role::PcfParameter) flags.pcfKeywordsAllowed = true;
  if (row.takesElements) {
    flags.rfh2InProgress = true;
    composition.rfh2NewHeader = true;
  }
  if (row.marksDataInProgress) dataSection.Pending(row.kind) = true;
}

// Offers the record to the keyword set of `kind`; when it takes it, applies
// what the keyword does to the grammar.
bool TakeFieldKeyword(StructureKind kind, std::string_view record, int runMode) {
  const KeywordEntry* entry = ProcessKeywordSet(kind, record, runMode);
  if (entry == nullptr) return false;
  ApplyKeywordGrammar(entry->grammar);
  return true;
}

[[noreturn]] void InputError(Level level, const char* message, int runMode) { FailRun(runMode, level, "%s", message); }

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
    FailRun(runMode, Level::Always, "\nThe script could not be read: %s\n\n", std::strerror(cause));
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
  if (flags.firstMQMDActive && TakeFieldKeyword(StructureKind::MQMD, record, runMode)) return;
  if (flags.startDataAllowed && ProcessStartData(record, runMode)) {
    ApplyStartDataTransition();
    return;
  }
  if (flags.endDataExpected && ProcessEndData(record, runMode)) {
    ApplyEndDataTransition();
    return;
  }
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
  // 10 to 12. Field keywords of the open structures, in the table's order.
  for (const StructureRow& row : kStructures) {
    if (flags.In(row.kind) && TakeFieldKeyword(row.kind, record, runMode)) return;
  }
  // 13. Nothing took it.
  InputError(Level::Always, "Input file in error -- Keyword (possibly STARTDATA) missing or out of order\n", runMode);
}

bool RecogniseHeaderKeyword(std::string_view record, int runMode) {
  flags.firstMQMDActive = false;
  // Data records inside a section reach this step one by one; most are
  // turned away here at once.
  if (!BeginsWith(record, kHeaderStem)) return false;
  const StructureRow* row = RecogniseKeyword(record, IsHeaderRole);
  if (row == nullptr) return false;
  OpenStructure(*row, runMode);
  return true;
}

bool RecognisePcfKeyword(std::string_view record, int runMode) {
  flags.firstMQMDActive = false;
  flags.startDataAllowed = false;
  if (!BeginsWith(record, kPcfStem)) return false;
  const StructureRow* row = RecogniseKeyword(record, IsPcfParameterRole);
  if (row == nullptr) return false;
  OpenStructure(*row, runMode);
  flags.mqmdRequired = false;
  flags.headerKeywordsAllowed = false;
  return true;
}

void ApplyKeywordGrammar(Grammar grammar) {
  switch (grammar) {
    case Grammar::None:
      break;
    case Grammar::AllowsStartData:
      flags.startDataAllowed = true;
      break;
    case Grammar::OnlyStartData: {
      // Only a data section may follow; an element list goes on.
      const bool elements = flags.rfh2InProgress;
      flags = kNoSectionFlags;
      flags.rfh2InProgress = elements;
      flags.startDataAllowed = true;
      break;
    }
  }
}

void ApplyStartDataTransition() {
  flags.testEndAccepted = false;
  flags.testStartExpected = false;
  flags.optionsPossible = false;
  flags.optionsActive = false;
  flags.firstMQMDActive = false;
  // The list structures' data follow them: they stay open.
  for (const StructureRow& row : kStructures) {
    if (!row.staysOpenForData) flags.In(row.kind) = false;
  }
  flags.inDataSection = true;
  flags.endDataExpected = true;
  flags.startDataAllowed = false;
  // Only the data of an MQRFH2 name/value element keeps the element list going.
  if (!dataSection.PendingWith(DataRule::NameValueElement)) flags.rfh2InProgress = false;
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
    for (const StructureRow& row : kStructures) {
      if (row.closedWhileElementsGoOn) flags.In(row.kind) = false;
      if (row.takesElements) flags.In(row.kind) = true;
    }
  }
}

}  // namespace vexa
