// The MQMD keyword set: the opening check of a test's descriptor section and
// the keywords that fill the current MQMD, with the field-given flags that a
// get-and-compare run reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "headers/keyword_set.h"

namespace vexa {

// The MQMD fields that have a keyword, in the structure's order.
enum class MQMDField : std::uint8_t {
  StrucId,
  Version,
  Report,
  MsgType,
  Expiry,
  Feedback,
  Encoding,
  CodedCharSetId,
  Format,
  Priority,
  Persistence,
  MsgId,
  CorrelId,
  BackoutCount,
  ReplyToQ,
  ReplyToQMgr,
  UserIdentifier,
  AccountingToken,
  ApplIdentityData,
  PutApplType,
  PutApplName,
  PutDate,
  PutTime,
  ApplOriginData,
  GroupId,
  MsgSeqNumber,
  Offset,
  MsgFlags,
  OriginalLength,
};
inline constexpr std::size_t kMQMDFields = 29;

// One flag per MQMD field: set when its keyword is recognised (with or
// without a value), never cleared during a run. ResetAllRecords starts a run
// with `mqmdGiven = MQMDFieldsGiven{}`.
struct MQMDFieldsGiven {
  bool flags[kMQMDFields] = {};

  bool operator[](MQMDField field) const { return flags[static_cast<std::size_t>(field)]; }
};

extern MQMDFieldsGiven mqmdGiven;

// The MQMD keyword table, in matching order.
std::span<const KeywordEntry> MQMDKeywords();

// True when the record is the MQMD keyword record: "MQMD" followed by a
// blank, a tab, a line end or the end of the record.
bool IsMQMDKeywordRecord(std::string_view record);

// Sets the field of the current MQMD that the record names and answers true;
// answers false, changing nothing, for any other record.
bool ProcessMQMDKeyword(std::string_view record, int runMode);

}  // namespace vexa
