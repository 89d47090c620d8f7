// The field-given flags of the MQMD keyword set: which descriptor fields the
// script named. A get-and-compare run compares only those.
#pragma once

#include <cstddef>
#include <cstdint>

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
// without a value), never cleared during a run.
struct MQMDFieldsGiven {
  bool flags[kMQMDFields] = {};

  bool operator[](MQMDField field) const { return flags[static_cast<std::size_t>(field)]; }
};

}  // namespace vexa
