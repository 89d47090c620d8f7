// The MQRFH and MQRFH2 keyword sets. MQRFH's OPTIONS announces the
// name/value string; MQRFH2's NAMEVALUELENGTH and NAMEVALUEDATA work at the
// RFH2 position, where the element to come lies: its NameValueLength, then
// its data.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/run_context.h"
#include "headers/keyword_set.h"

namespace vexa {

// The offset and width of a field of a rules-and-formatting header.
#define VEXA_RFH_FIELD(type, name) \
  .offset = static_cast<std::uint16_t>(offsetof(type, name)), .width = static_cast<std::uint16_t>(sizeof(type{}.name))

inline constexpr KeywordEntry kMQRFHKeywords[] = {
    {.keyword = "STRUCID",
     VEXA_RFH_FIELD(MQRFH, StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQRFH StrucId: %s\n"},
    {.keyword = "VERSION",
     VEXA_RFH_FIELD(MQRFH, Version),
     .conversion = Conversion::Integer,
     .echo = "MQRFH Version: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_RFH_FIELD(MQRFH, StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQRFH StrucLength: %i\n",
     .given = {&dataSection.rfhStrucLengthGiven, true}},
    {.keyword = "ENCODING",
     VEXA_RFH_FIELD(MQRFH, Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQRFH Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_RFH_FIELD(MQRFH, CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQRFH CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_RFH_FIELD(MQRFH, Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQRFH Format: %s\n"},
    {.keyword = "FLAGS", VEXA_RFH_FIELD(MQRFH, Flags), .conversion = Conversion::Integer, .echo = "MQRFH Flags: %i\n"},
    {.keyword = "OPTIONS", .echo = "MQRFH Options:\n", .effects = Effect::AnnouncesData},
};

inline constexpr KeywordEntry kMQRFH2Keywords[] = {
    {.keyword = "STRUCID",
     VEXA_RFH_FIELD(MQRFH2, StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQRFH2 StrucId: %s\n"},
    {.keyword = "VERSION",
     VEXA_RFH_FIELD(MQRFH2, Version),
     .conversion = Conversion::Integer,
     .echo = "MQRFH2 Version: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_RFH_FIELD(MQRFH2, StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQRFH2 StrucLength: %i\n",
     .given = {&dataSection.rfh2StrucLengthGiven, true}},
    {.keyword = "ENCODING",
     VEXA_RFH_FIELD(MQRFH2, Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQRFH2 Encoding: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_RFH_FIELD(MQRFH2, CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQRFH2 CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "FORMAT",
     VEXA_RFH_FIELD(MQRFH2, Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQRFH2 Format: %s\n"},
    {.keyword = "FLAGS",
     VEXA_RFH_FIELD(MQRFH2, Flags),
     .conversion = Conversion::Integer,
     .echo = "MQRFH2 Flags: %i\n"},
    {.keyword = "NAMEVALUECCSID",
     VEXA_RFH_FIELD(MQRFH2, NameValueCCSID),
     .conversion = Conversion::Integer,
     .echo = "MQRFH2 NameValueCCSID: %i\n"},
    // The element's NameValueLength, at the RFH2 position: behind the header's
    // fixed part for its first element, behind the last element's padding
    // for the others.
    {.keyword = "NAMEVALUELENGTH",
     .width = sizeof(MQLONG),
     .conversion = Conversion::Integer,
     .echo = "MQRFH2 NameValueLength: %i\n",
     .place = Place::ElementPosition,
     .effects = Effect::AdvancesElement,
     .given = {&dataSection.rfh2NameValueLengthGiven, true}},
    // The element begins at writePosition; only its data section may follow.
    // The echo shows the word behind its NameValueLength.
    {.keyword = "NAMEVALUEDATA",
     .offset = sizeof(MQLONG),
     .width = sizeof(MQLONG),
     .echo = "MQRFH2 NameValueData: %x\n",
     .place = Place::ElementPosition,
     .effects = Effect::StartsElement | Effect::AnnouncesData,
     .grammar = Grammar::OnlyStartData},
};

#undef VEXA_RFH_FIELD

// Each sets the field of the current header of its kind that the record
// names (or applies the keyword's effect) and answers true; answers false,
// changing nothing, for any other record.
inline bool ProcessMQRFHKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQRFH, record, runMode) != nullptr;
}
inline bool ProcessMQRFH2Keyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQRFH2, record, runMode) != nullptr;
}

}  // namespace vexa
