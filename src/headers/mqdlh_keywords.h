// The MQDLH keyword set: the table that fills the current MQDLH,
// the dead-letter header, and the operation the script reader offers its records to.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/structures.h"
#include "headers/keyword_set.h"

namespace vexa {

#define VEXA_MQDLH_FIELD(name) \
  .offset = static_cast<std::uint16_t>(offsetof(MQDLH, name)), .width = static_cast<std::uint16_t>(sizeof(MQDLH{}.name))

// The MQDLH keyword table, in matching order.
inline constexpr KeywordEntry kMQDLHKeywords[] = {
    {.keyword = "STRUCID",
     VEXA_MQDLH_FIELD(StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQDLH StrucId: %s\n"},
    {.keyword = "VERSION",
     VEXA_MQDLH_FIELD(Version),
     .conversion = Conversion::Integer,
     .echo = "Version options: %i\n"},
    {.keyword = "REASON", VEXA_MQDLH_FIELD(Reason), .conversion = Conversion::Integer, .field = "Reason"},
    {.keyword = "DESTQNAME",
     VEXA_MQDLH_FIELD(DestQName),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQDLH DestQName: %s\n"},
    {.keyword = "DESTQMGRNAME",
     VEXA_MQDLH_FIELD(DestQMgrName),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQDLH DestQMgrName: %s\n"},
    {.keyword = "ENCODING",
     VEXA_MQDLH_FIELD(Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQDLH Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_MQDLH_FIELD(CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQDLH CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_MQDLH_FIELD(Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQDLH Format: %s\n"},
    {.keyword = "PUTAPPLTYPE",
     VEXA_MQDLH_FIELD(PutApplType),
     .conversion = Conversion::Integer,
     .echo = "MQDLH PutApplType: %i\n"},
    {.keyword = "PUTAPPLNAME",
     VEXA_MQDLH_FIELD(PutApplName),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQDLH PutApplName: %s\n"},
    {.keyword = "PUTDATE",
     VEXA_MQDLH_FIELD(PutDate),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQDLH PutDate: %s\n"},
    {.keyword = "PUTTIME",
     VEXA_MQDLH_FIELD(PutTime),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQDLH PutTime: %s\n"},
};

#undef VEXA_MQDLH_FIELD

// Sets the field of the current MQDLH that the record names; answers false,
// changing nothing, for a record that is none of its keywords.
inline bool ProcessMQDLHKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQDLH, record, runMode) != nullptr;
}

}  // namespace vexa
