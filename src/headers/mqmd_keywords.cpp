// The MQMD keyword set's handler, its opening check, and what its table must
// hold besides what every table must: each field once, with its own flag.
#include "headers/mqmd_keywords.h"

#include "base/structures.h"

namespace vexa {

namespace {

// Each field has exactly one keyword, and each keyword sets its own field's
// flag. (A row without a flag does not even compile here: the distance from
// a null pointer is no constant.)
constexpr bool EveryFieldOnce() {
  bool seen[kMQMDFields] = {};
  for (const KeywordEntry& e : kMQMDKeywords) {
    const std::ptrdiff_t field = e.given.flag - mqmdGiven.flags;
    if (field < 0 || static_cast<std::size_t>(field) >= kMQMDFields || seen[field]) return false;
    seen[field] = true;
  }
  return true;
}
static_assert(EveryFieldOnce());

}  // namespace

std::span<const KeywordEntry> MQMDKeywords() { return kMQMDKeywords; }

bool IsMQMDKeywordRecord(std::string_view record) { return MatchesKeyword(Row(StructureKind::MQMD), record); }

bool ProcessMQMDKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQMD, record, runMode) != nullptr;
}

}  // namespace vexa
