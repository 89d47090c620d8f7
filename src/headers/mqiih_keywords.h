// The MQIIH keyword set: the table that fills the current MQIIH,
// a bridge request header, and the operation the script reader offers its records to.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/structures.h"
#include "headers/keyword_set.h"

namespace vexa {

// Expands to the .offset and .width designated initialisers of one row, so both numbers come from
// the same MQIIH field name and cannot describe two different fields. It sits between .keyword and
// .conversion in every row because designated initialisers must keep the members' declaration
// order. The sizeof operand MQIIH{}.name is never evaluated, so no structure is built. For
// example, a field declared as a char array of 8 gets width 8. Both values are cast to uint16_t,
// so each must stay below 65536. The macro is undefined right after the table, so it stays local
// to this header.
#define VEXA_MQIIH_FIELD(name) \
  .offset = static_cast<std::uint16_t>(offsetof(MQIIH, name)), .width = static_cast<std::uint16_t>(sizeof(MQIIH{}.name))

// The MQIIH keyword table, in matching order.
inline constexpr KeywordEntry kMQIIHKeywords[] = {
    {.keyword = "STRUCID",
     VEXA_MQIIH_FIELD(StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQIIH StrucId: %.4s\n"},
    {.keyword = "VERSION",
     VEXA_MQIIH_FIELD(Version),
     .conversion = Conversion::Integer,
     .echo = "Version options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_MQIIH_FIELD(StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQIIH StrucLength: %i\n"},
    {.keyword = "ENCODING",
     VEXA_MQIIH_FIELD(Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQIIH Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_MQIIH_FIELD(CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQIIH CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_MQIIH_FIELD(Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQIIH Format: %s\n"},
    {.keyword = "FLAGS", VEXA_MQIIH_FIELD(Flags), .conversion = Conversion::Integer, .echo = "MQIIH Flags: %i\n"},
    {.keyword = "LTERMOVERRIDE",
     VEXA_MQIIH_FIELD(LTermOverride),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQIIH LTermOverride: %s\n"},
    {.keyword = "MFSMAPNAME",
     VEXA_MQIIH_FIELD(MFSMapName),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQIIH MFSMapName: %s\n"},
    {.keyword = "REPLYTOFORMAT",
     VEXA_MQIIH_FIELD(ReplyToFormat),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQIIH ReplyToFormat: %s\n"},
    {.keyword = "AUTHENTICATOR",
     VEXA_MQIIH_FIELD(Authenticator),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQIIH Authenticator: %s\n"},
    {.keyword = "TRANINSTANCEID",
     VEXA_MQIIH_FIELD(TranInstanceId),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQIIH TranInstanceId: %s\n"},
    {.keyword = "TRANSTATE",
     VEXA_MQIIH_FIELD(TranState),
     .conversion = Conversion::SingleCharacter,
     .echo = "MQIIH TransState: %i\n"},
    {.keyword = "COMMITMODE",
     VEXA_MQIIH_FIELD(CommitMode),
     .conversion = Conversion::SingleCharacter,
     .echo = "MQIIH CommitMode: %i\n"},
    {.keyword = "SECURITYSCOPE",
     VEXA_MQIIH_FIELD(SecurityScope),
     .conversion = Conversion::SingleCharacter,
     .echo = "MQIIH SecurityScope: %i\n"},
    {.keyword = "RESERVED",
     VEXA_MQIIH_FIELD(Reserved),
     .conversion = Conversion::SingleCharacter,
     .echo = "MQIIH Reserved: %i\n"},
};

#undef VEXA_MQIIH_FIELD

// Sets the field of the current MQIIH that the record names; answers false,
// changing nothing, for a record that is none of its keywords.
inline bool ProcessMQIIHKeyword(std::string_view record, int runMode) {
  // ProcessKeywordSet gets the MQIIH kind, which picks this header's table, along with the record
  // and runMode unchanged. It answers a pointer, and the caller learns only whether that pointer
  // is non-null. Which row matched is dropped here, so a caller that needs the row must call
  // ProcessKeywordSet itself.
  return ProcessKeywordSet(StructureKind::MQIIH, record, runMode) != nullptr;
}

}  // namespace vexa
