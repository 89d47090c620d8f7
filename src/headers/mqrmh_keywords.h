// The MQRMH keyword set: the table that fills the current MQRMH,
// the reference message header, and the operation the script reader offers its records to.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/structures.h"
#include "headers/keyword_set.h"

namespace vexa {

// Gives each MQRMH row its offset and width from the field name alone, placed where declaration
// order requires, between .keyword and .conversion. Every field this table names is either
// blank-padded characters or an integer. Its width is whatever MQRMH declares: a char array of 48
// gives 48, and an integer field gives its own sizeof. The sizeof operand is unevaluated, so no
// MQRMH is ever constructed. The uint16_t casts keep each offset and width within 0 to 65535. The
// macro is undefined once the table ends.
#define VEXA_MQRMH_FIELD(name) \
  .offset = static_cast<std::uint16_t>(offsetof(MQRMH, name)), .width = static_cast<std::uint16_t>(sizeof(MQRMH{}.name))

// The MQRMH keyword table, in matching order: DATALOGICALOFFSET2 before DATALOGICALOFFSET.
inline constexpr KeywordEntry kMQRMHKeywords[] = {
    {.keyword = "STRUCID",
     VEXA_MQRMH_FIELD(StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQRMH StrucId: %s\n"},
    {.keyword = "VERSION",
     VEXA_MQRMH_FIELD(Version),
     .conversion = Conversion::Integer,
     .echo = "Version options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_MQRMH_FIELD(StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQRMH StrucLength: %i\n"},
    {.keyword = "ENCODING",
     VEXA_MQRMH_FIELD(Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQRMH Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_MQRMH_FIELD(CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQRMH CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_MQRMH_FIELD(Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQRMH Format: %s\n"},
    {.keyword = "FLAGS", VEXA_MQRMH_FIELD(Flags), .conversion = Conversion::Integer, .echo = "MQRMH Flags: %i\n"},
    {.keyword = "OBJECTTYPE",
     VEXA_MQRMH_FIELD(ObjectType),
     .conversion = Conversion::BlankPadded,
     .field = "ObjectType"},
    {.keyword = "OBJECTINSTANCEID",
     VEXA_MQRMH_FIELD(ObjectInstanceId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQRMH ObjectInstanceId: %s\n"},
    {.keyword = "SRCENVLENGTH",
     VEXA_MQRMH_FIELD(SrcEnvLength),
     .conversion = Conversion::Integer,
     .echo = "MQRMH SrcEnvLength: %i\n"},
    {.keyword = "SRCENVOFFSET",
     VEXA_MQRMH_FIELD(SrcEnvOffset),
     .conversion = Conversion::Integer,
     .echo = "MQRMH SrcEnvOffset: %i\n"},
    {.keyword = "SRCNAMELENGTH",
     VEXA_MQRMH_FIELD(SrcNameLength),
     .conversion = Conversion::Integer,
     .echo = "MQRMH SrcNameLength: %i\n"},
    {.keyword = "SRCNAMEOFFSET",
     VEXA_MQRMH_FIELD(SrcNameOffset),
     .conversion = Conversion::Integer,
     .echo = "MQRMH SrcNameOffset: %i\n"},
    {.keyword = "DESTENVLENGTH",
     VEXA_MQRMH_FIELD(DestEnvLength),
     .conversion = Conversion::Integer,
     .echo = "MQRMH DestEnvLength: %i\n"},
    {.keyword = "DESTENVOFFSET",
     VEXA_MQRMH_FIELD(DestEnvOffset),
     .conversion = Conversion::Integer,
     .echo = "MQRMH DestEnvOffset: %i\n"},
    {.keyword = "DESTNAMELENGTH",
     VEXA_MQRMH_FIELD(DestNameLength),
     .conversion = Conversion::Integer,
     .echo = "MQRMH DestNameLength: %i\n"},
    {.keyword = "DESTNAMEOFFSET",
     VEXA_MQRMH_FIELD(DestNameOffset),
     .conversion = Conversion::Integer,
     .echo = "MQRMH DestNameOffset: %i\n"},
    {.keyword = "DATALOGICALLENGTH",
     VEXA_MQRMH_FIELD(DataLogicalLength),
     .conversion = Conversion::Integer,
     .echo = "MQRMH DataLogicalLength: %i\n"},
    {.keyword = "DATALOGICALOFFSET2",
     VEXA_MQRMH_FIELD(DataLogicalOffset2),
     .conversion = Conversion::Integer,
     .echo = "MQRMH DataLogicalOffset2: %i\n"},
    {.keyword = "DATALOGICALOFFSET",
     VEXA_MQRMH_FIELD(DataLogicalOffset),
     .conversion = Conversion::Integer,
     .echo = "MQRMH DataLogicalOffset: %i\n"},
};

#undef VEXA_MQRMH_FIELD

// Sets the field of the current MQRMH that the record names; answers false,
// changing nothing, for a record that is none of its keywords.
inline bool ProcessMQRMHKeyword(std::string_view record, int runMode) {
  // The MQRMH kind selects this header's table for ProcessKeywordSet. A null answer becomes false
  // and any other becomes true, so the matched row itself is discarded. runMode is passed through
  // without being read here. The table's own order, with DATALOGICALOFFSET2 ahead of
  // DATALOGICALOFFSET, is all that decides between those two keywords; this function adds no check
  // of its own.
  return ProcessKeywordSet(StructureKind::MQRMH, record, runMode) != nullptr;
}

}  // namespace vexa
