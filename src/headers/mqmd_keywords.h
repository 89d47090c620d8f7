// The MQMD keyword set: the opening check of a test's descriptor section and
// the keywords that fill the current MQMD, with the field-given flags that a
// get-and-compare run reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/run_context.h"
#include "headers/keyword_set.h"

namespace vexa {

// The MQMD keyword table, in matching order.
extern const std::array<KeywordEntry, kMQMDFields> kMQMDKeywords;
std::span<const KeywordEntry> MQMDKeywords();

// True when the record is the MQMD keyword record: "MQMD" followed by a
// blank, a tab, a line end or the end of the record.
bool IsMQMDKeywordRecord(std::string_view record);

// Sets the field of the current MQMD that the record names and answers true;
// answers false, changing nothing, for any other record.
bool ProcessMQMDKeyword(std::string_view record, int runMode);

}  // namespace vexa
