// The structure table: its checks catch the faults they exist for, and a
// structure keyword is recognised by the longest keyword that begins the
// record.
#include "base/structures.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace vexa {
namespace {

// A copy of the table with one fault in it.
template <typename Change>
constexpr std::array<StructureRow, kStructureKinds> With(Change change) {
  std::array<StructureRow, kStructureKinds> rows{};
  for (std::size_t i = 0; i < kStructureKinds; ++i) rows[i] = kStructures[i];
  change(rows);
  return rows;
}

constexpr auto kSwapped = With([](auto& rows) { std::swap(rows[1], rows[2]); });
static_assert(!OneRowPerKind(kSwapped), "a row at another kind's index");
static_assert(!OneRowPerKind(std::span(kStructures).first(kStructureKinds - 1)), "a kind without a row");
constexpr auto kWrongSize = With([](auto& rows) { rows[3].size = 12; });
static_assert(!OneRowPerKind(kWrongSize), "defaults of another size");
constexpr auto kTwice = With([](auto& rows) { rows[4].keyword = "MQDLH"; });
static_assert(!KeywordsDistinct(kTwice), "two kinds with one keyword");
constexpr auto kNoCharacterSet = With([](auto& rows) { rows[10].characterSet = CharacterSetRule::Taken; });
static_assert(!RowsConsistent(kNoCharacterSet), "a character-set rule without a CodedCharSetId");
constexpr auto kOpenWithoutList = With([](auto& rows) { rows[1].staysOpenForData = true; });
static_assert(!RowsConsistent(kOpenWithoutList), "a structure without a list that stays open for data");

TEST(StructureTable, TheLongestKeywordThatBeginsTheRecordIsRecognised) {
  struct Case {
    std::string_view record;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {"MQRFH2\n", "MQRFH2"}, {"MQRFH\n", "MQRFH"}, {"MQRFH3", "MQRFH"},  {"MQMD\n", "MQMD"},
      {"MQMD", "MQMD"},       {"MQMDE\n", "MQMDE"}, {"MQMDX\n", nullptr}, {"MQCFIN 1", "MQCFIN"},
      {"mqmde", nullptr},     {"XMQMDE", nullptr},  {"", nullptr},
  };
  for (const Case& c : cases) {
    const StructureRow* row = RecogniseKeyword(c.record, [](Role) { return true; });
    if (c.expected == nullptr) {
      EXPECT_EQ(row, nullptr) << c.record;
    } else {
      ASSERT_NE(row, nullptr) << c.record;
      EXPECT_EQ(row->keyword, c.expected) << c.record;
    }
  }
  // A role that is not accepted is not recognised.
  EXPECT_EQ(RecogniseKeyword("MQCFIN\n", [](Role role) { return role != Role::PcfParameter; }), nullptr);
}

}  // namespace
}  // namespace vexa
