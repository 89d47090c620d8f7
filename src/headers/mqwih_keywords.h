// The MQWIH keyword set: the table that fills the current MQWIH,
// the work information header, and the operation the script reader offers its records to.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/structures.h"
#include "headers/keyword_set.h"

namespace vexa {

#define VEXA_MQWIH_FIELD(name) \
  .offset = static_cast<std::uint16_t>(offsetof(MQWIH, name)), .width = static_cast<std::uint16_t>(sizeof(MQWIH{}.name))

// The MQWIH keyword table, in matching order.
inline constexpr KeywordEntry kMQWIHKeywords[] = {
    {.keyword = "STRUCID",
     VEXA_MQWIH_FIELD(StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQWIH StrucId: %s\n"},
    {.keyword = "VERSION",
     VEXA_MQWIH_FIELD(Version),
     .conversion = Conversion::Integer,
     .echo = "Version options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_MQWIH_FIELD(StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQWIH StrucLength: %i\n"},
    {.keyword = "ENCODING",
     VEXA_MQWIH_FIELD(Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQWIH Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_MQWIH_FIELD(CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQWIH CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_MQWIH_FIELD(Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQWIH Format: %s\n"},
    {.keyword = "FLAGS", VEXA_MQWIH_FIELD(Flags), .conversion = Conversion::Integer, .echo = "MQWIH Flags: %i\n"},
    {.keyword = "SERVICENAME",
     VEXA_MQWIH_FIELD(ServiceName),
     .conversion = Conversion::BlankPadded,
     .echo = "MQWIH ServiceName: %s\n"},
    {.keyword = "SERVICESTEP",
     VEXA_MQWIH_FIELD(ServiceStep),
     .conversion = Conversion::BlankPadded,
     .echo = "MQWIH ServiceStep: %s\n"},
    {.keyword = "MSGTOKEN",
     VEXA_MQWIH_FIELD(MsgToken),
     .conversion = Conversion::BlankPadded,
     .echo = "MQWIH MsgToken: %s\n"},
    {.keyword = "RESERVED",
     VEXA_MQWIH_FIELD(Reserved),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQWIH Reserved: %s\n"},
};

#undef VEXA_MQWIH_FIELD

// Sets the field of the current MQWIH that the record names; answers false,
// changing nothing, for a record that is none of its keywords.
inline bool ProcessMQWIHKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQWIH, record, runMode) != nullptr;
}

}  // namespace vexa
