// Every keyword set, by the kind of structure it fills, and the step that
// offers a record to the set of a kind.
#include <array>
#include <span>

#include "base/run_context.h"
#include "compose/arena.h"
#include "headers/keyword_set.h"
#include "headers/mqmd_keywords.h"

namespace vexa {

namespace {

struct KeywordSet {
  StructureKind kind;
  std::span<const KeywordEntry> table;
  bool* given;  // the field-given flags its entries' givenFlag indexes, if any
};

// One row per kind that has field keywords; a kind without a row has none yet.
constexpr KeywordSet kKeywordSets[] = {
    {StructureKind::MQMD, kMQMDKeywords, mqmdGiven.flags},
};

constexpr bool EachKindOnce() {
  for (std::size_t i = 0; i < std::size(kKeywordSets); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (kKeywordSets[i].kind == kKeywordSets[j].kind) return false;
    }
  }
  return true;
}
static_assert(EachKindOnce(), "a kind has one keyword set");

const KeywordSet* SetOf(StructureKind kind) {
  for (const KeywordSet& set : kKeywordSets) {
    if (set.kind == kind) return &set;
  }
  return nullptr;
}

}  // namespace

std::span<const KeywordEntry> KeywordTableOf(StructureKind kind) {
  const KeywordSet* set = SetOf(kind);
  return set != nullptr ? set->table : std::span<const KeywordEntry>();
}

bool ProcessKeywordSet(StructureKind kind, std::string_view record, int runMode) {
  const KeywordSet* set = SetOf(kind);
  if (set == nullptr) return false;
  // The structure may lie at any offset of the message buffer: the routine
  // writes its fields byte-wise, never through a structure pointer.
  return ApplyKeywordRecord(set->table, record, CurrentStructure(kind), set->given, runMode);
}

}  // namespace vexa
