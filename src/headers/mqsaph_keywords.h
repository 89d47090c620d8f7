// The MQSAPH keyword set: the table that fills the current MQSAPH,
// an application gateway header, and the operation the script reader offers its records to.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/structures.h"
#include "headers/keyword_set.h"

namespace vexa {

#define VEXA_MQSAPH_FIELD(name)                                 \
  .offset = static_cast<std::uint16_t>(offsetof(MQSAPH, name)), \
  .width = static_cast<std::uint16_t>(sizeof(MQSAPH{}.name))

// The MQSAPH keyword table, in matching order.
inline constexpr KeywordEntry kMQSAPHKeywords[] = {
    {.keyword = "STRUCID",
     VEXA_MQSAPH_FIELD(StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH StrucId: %s\n"},
    {.keyword = "VERSION",
     VEXA_MQSAPH_FIELD(Version),
     .conversion = Conversion::Integer,
     .echo = "Version options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_MQSAPH_FIELD(StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQSAPH StrucLength: %i\n"},
    {.keyword = "ENCODING",
     VEXA_MQSAPH_FIELD(Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQSAPH Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_MQSAPH_FIELD(CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQSAPH CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_MQSAPH_FIELD(Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH Format: %s\n"},
    {.keyword = "FLAGS", VEXA_MQSAPH_FIELD(Flags), .conversion = Conversion::Integer, .echo = "MQSAPH Flags: %i\n"},
    {.keyword = "CLIENT",
     VEXA_MQSAPH_FIELD(Client),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH Client: %s\n"},
    {.keyword = "LANGUAGE",
     VEXA_MQSAPH_FIELD(Language),
     .conversion = Conversion::BlankCharacter,
     .echo = "MQSAPH Language: %s\n"},
    {.keyword = "HOSTNAME",
     VEXA_MQSAPH_FIELD(HostName),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH HostName: %s\n"},
    {.keyword = "USERID",
     VEXA_MQSAPH_FIELD(UserId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH UserId: %s\n"},
    {.keyword = "PASSWORD",
     VEXA_MQSAPH_FIELD(Password),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH Password: %s\n",
     .masked = true},
    {.keyword = "SYSTEMNUMBER",
     VEXA_MQSAPH_FIELD(SystemNumber),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH SystemNumber: %s\n"},
    {.keyword = "RESERVED",
     VEXA_MQSAPH_FIELD(Reserved),
     .conversion = Conversion::BlankPadded,
     .echo = "MQSAPH Reserved: %s\n"},
};

#undef VEXA_MQSAPH_FIELD

// Sets the field of the current MQSAPH that the record names; answers false,
// changing nothing, for a record that is none of its keywords.
inline bool ProcessMQSAPHKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQSAPH, record, runMode) != nullptr;
}

}  // namespace vexa
