// Every keyword set, by the kind of structure it fills, and the step that
// offers a record to the set of a kind.
#include <iterator>
#include <span>

#include "headers/keyword_set.h"
#include "headers/mqmd_keywords.h"
#include "headers/pcf_keywords.h"
#include "headers/rfh_keywords.h"

namespace vexa {

namespace {

struct KeywordSet {
  StructureKind kind;
  std::span<const KeywordEntry> table;
};

// One row per kind that has field keywords; a kind without a row has none yet.
constexpr KeywordSet kKeywordSets[] = {
    {StructureKind::MQMD, kMQMDKeywords},     {StructureKind::MQRFH, kMQRFHKeywords},
    {StructureKind::MQRFH2, kMQRFH2Keywords}, {StructureKind::MQCFH, kMQCFHKeywords},
    {StructureKind::MQCFIN, kMQCFINKeywords}, {StructureKind::MQCFST, kMQCFSTKeywords},
    {StructureKind::MQCFIL, kMQCFILKeywords}, {StructureKind::MQCFSL, kMQCFSLKeywords},
};

// A kind has one set, and every set passes the table checks against the size
// of the structure it fills.
constexpr bool SetsWellFormed() {
  for (std::size_t i = 0; i < std::size(kKeywordSets); ++i) {
    if (!TableWellFormed(kKeywordSets[i].table, kKeywordSets[i].kind)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kKeywordSets[i].kind == kKeywordSets[j].kind) return false;
    }
  }
  return true;
}
static_assert(SetsWellFormed(), "one set per kind; no keyword shadowed, fields inside, echoes that fit");

}  // namespace

std::span<const KeywordEntry> KeywordTableOf(StructureKind kind) {
  for (const KeywordSet& set : kKeywordSets) {
    if (set.kind == kind) return set.table;
  }
  return {};
}

const KeywordEntry* ProcessKeywordSet(StructureKind kind, std::string_view record, int runMode) {
  const std::span<const KeywordEntry> table = KeywordTableOf(kind);
  if (table.empty()) return nullptr;
  return ApplyKeywordRecord(table, kind, record, runMode);
}

}  // namespace vexa
