// The MQMDE keyword set: the table that fills the current MQMDE,
// the message descriptor extension, and the operation the script reader offers its records to.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/structures.h"
#include "headers/keyword_set.h"

namespace vexa {

#define VEXA_MQMDE_FIELD(name) \
  .offset = static_cast<std::uint16_t>(offsetof(MQMDE, name)), .width = static_cast<std::uint16_t>(sizeof(MQMDE{}.name))

// The MQMDE keyword table, in matching order.
inline constexpr KeywordEntry kMQMDEKeywords[] = {
    {.keyword = "STRUCID",
     VEXA_MQMDE_FIELD(StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQMDE StrucId: %.4s\n"},
    {.keyword = "VERSION",
     VEXA_MQMDE_FIELD(Version),
     .conversion = Conversion::Integer,
     .echo = "Version options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_MQMDE_FIELD(StrucLength),
     .conversion = Conversion::Integer,
     .field = "StrucLength"},
    {.keyword = "ENCODING",
     VEXA_MQMDE_FIELD(Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQMDE Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_MQMDE_FIELD(CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQMDE CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_MQMDE_FIELD(Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQMDE Format: %s\n"},
    {.keyword = "FLAGS", VEXA_MQMDE_FIELD(Flags), .conversion = Conversion::Integer, .echo = "MQMDE Flags: %i\n"},
    {.keyword = "GROUPID",
     VEXA_MQMDE_FIELD(GroupId),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMDE GroupId: %s\n"},
    {.keyword = "MSGSEQNUMBER",
     VEXA_MQMDE_FIELD(MsgSeqNumber),
     .conversion = Conversion::Integer,
     .echo = "MQMDE MsgSeqNumber: %d\n"},
    {.keyword = "OFFSET", VEXA_MQMDE_FIELD(Offset), .conversion = Conversion::Integer, .echo = "MQMDE Offset: %d\n"},
    {.keyword = "MSGFLAGS",
     VEXA_MQMDE_FIELD(MsgFlags),
     .conversion = Conversion::Integer,
     .echo = "MQMDE MsgFlags: %i\n"},
    {.keyword = "ORIGINALLENGTH",
     VEXA_MQMDE_FIELD(OriginalLength),
     .conversion = Conversion::Integer,
     .echo = "MQMDE OriginalLength: %d\n"},
};

#undef VEXA_MQMDE_FIELD

// Sets the field of the current MQMDE that the record names; answers false,
// changing nothing, for a record that is none of its keywords.
inline bool ProcessMQMDEKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQMDE, record, runMode) != nullptr;
}

}  // namespace vexa
