// The PCF keyword sets: the MQCFH header and the parameter structures MQCFIN,
// MQCFST, MQCFIL and MQCFSL. Every field is a number; MQCFST's STRING writes
// its string behind the structure; VALUES, STRINGS and STRINGLENGTH let the
// list's data section follow; MQCFIL's STRUCLENGTH fixes the message length.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/run_context.h"
#include "headers/keyword_set.h"

namespace vexa {

// The offset and width of a 32-bit field of a PCF structure.
#define VEXA_PCF_FIELD(type, name) \
  .offset = static_cast<std::uint16_t>(offsetof(type, name)), .width = static_cast<std::uint16_t>(sizeof(MQLONG))

// Every MQCFH row is an Integer field placed with VEXA_PCF_FIELD. That macro always takes
// sizeof(MQLONG) as the width, not the named field's own size, so it gives the right width only
// for an MQLONG field. None of these rows carries a given flag, an effect or a grammar. An MQCFH
// record therefore writes one word of the header and leaves dataSection and the data-section state
// untouched.
inline constexpr KeywordEntry kMQCFHKeywords[] = {
    {.keyword = "TYPE",
     VEXA_PCF_FIELD(MQCFH, Type),
     .conversion = Conversion::Integer,
     .echo = "MQCFH Type options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_PCF_FIELD(MQCFH, StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQCFH StrucLength: %i\n"},
    {.keyword = "VERSION",
     VEXA_PCF_FIELD(MQCFH, Version),
     .conversion = Conversion::Integer,
     .echo = "MQCFH Version options: %i\n"},
    {.keyword = "COMMAND",
     VEXA_PCF_FIELD(MQCFH, Command),
     .conversion = Conversion::Integer,
     .echo = "MQCFH Command: %i\n"},
    {.keyword = "MSGSEQNUMBER",
     VEXA_PCF_FIELD(MQCFH, MsgSeqNumber),
     .conversion = Conversion::Integer,
     .echo = "MQCFH MsgSeqNumber: %i\n"},
    {.keyword = "CONTROL",
     VEXA_PCF_FIELD(MQCFH, Control),
     .conversion = Conversion::Integer,
     .echo = "MQCFH Control: %i\n"},
    {.keyword = "COMPCODE",
     VEXA_PCF_FIELD(MQCFH, CompCode),
     .conversion = Conversion::Integer,
     .echo = "MQCFH CompCode: %i\n"},
    {.keyword = "REASON",
     VEXA_PCF_FIELD(MQCFH, Reason),
     .conversion = Conversion::Integer,
     .echo = "MQCFH Reason: %i\n"},
    {.keyword = "PARAMETERCOUNT",
     VEXA_PCF_FIELD(MQCFH, ParameterCount),
     .conversion = Conversion::Integer,
     .echo = "MQCFH ParameterCount: %i\n"},
};

// The four MQCFIN rows are plain Integer fields. Having no given flag, effect or grammar, an
// MQCFIN record changes only its own word of the structure and can never open a data section.
inline constexpr KeywordEntry kMQCFINKeywords[] = {
    {.keyword = "TYPE",
     VEXA_PCF_FIELD(MQCFIN, Type),
     .conversion = Conversion::Integer,
     .echo = "MQCFIN Type options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_PCF_FIELD(MQCFIN, StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQCFIN StrucLength: %i\n"},
    {.keyword = "PARAMETER",
     VEXA_PCF_FIELD(MQCFIN, Parameter),
     .conversion = Conversion::Integer,
     .echo = "MQCFIN Parameter options: %i\n"},
    {.keyword = "VALUE",
     VEXA_PCF_FIELD(MQCFIN, Value),
     .conversion = Conversion::Integer,
     .echo = "MQCFIN Value: %i\n"},
};

// STRINGLENGTH before STRING, which begins it.
inline constexpr KeywordEntry kMQCFSTKeywords[] = {
    {.keyword = "TYPE",
     VEXA_PCF_FIELD(MQCFST, Type),
     .conversion = Conversion::Integer,
     .echo = "MQCFST Type options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_PCF_FIELD(MQCFST, StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQCFST StrucLength: %i\n",
     .given = {&dataSection.cfstStrucLengthGiven, true}},
    {.keyword = "PARAMETER",
     VEXA_PCF_FIELD(MQCFST, Parameter),
     .conversion = Conversion::Integer,
     .echo = "MQCFST Parameter options: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_PCF_FIELD(MQCFST, CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQCFST CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "STRINGLENGTH",
     VEXA_PCF_FIELD(MQCFST, StringLength),
     .conversion = Conversion::Integer,
     .echo = "MQCFST StringLength: %i\n",
     .given = {&dataSection.cfstStringLengthGiven, true}},
    {.keyword = "STRING",
     .width = kValueAreaSize,
     .conversion = Conversion::Text,
     .echo = "MQCFST String: %s\n",
     .place = Place::AfterStructure,
     .effects = Effect::WritesString,
     .grammar = Grammar::AllowsStartData},
};

// STRUCLENGTH is the only row in these PCF tables with the FixesMessageLength effect. Like COUNT,
// it also sets a flag in the shared dataSection object, so the fact that it was given outlives the
// record. VALUES names no MQCFIL field: it sets no offset or conversion, takes a kValueAreaSize
// area placed after the structure, and is one of the rows that may open the list's data section.
inline constexpr KeywordEntry kMQCFILKeywords[] = {
    {.keyword = "TYPE",
     VEXA_PCF_FIELD(MQCFIL, Type),
     .conversion = Conversion::Integer,
     .echo = "MQCFIL Type options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_PCF_FIELD(MQCFIL, StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQCFIL StrucLength: %i\n",
     .effects = Effect::FixesMessageLength,
     .given = {&dataSection.cfilStrucLengthGiven, true}},
    {.keyword = "PARAMETER",
     VEXA_PCF_FIELD(MQCFIL, Parameter),
     .conversion = Conversion::Integer,
     .echo = "MQCFIL Parameter options: %i\n"},
    {.keyword = "COUNT",
     VEXA_PCF_FIELD(MQCFIL, Count),
     .conversion = Conversion::Integer,
     .echo = "MQCFIL Count: %i\n",
     .given = {&dataSection.cfilCountGiven, true}},
    {.keyword = "VALUES",
     .width = kValueAreaSize,
     .echo = "MQCFIL Values: %s\n",
     .place = Place::AfterStructure,
     .grammar = Grammar::AllowsStartData},
};

// Two MQCFSL records may open a data section. STRINGLENGTH also sets its field and a flag. STRINGS
// is a row with only a keyword and a grammar, so it has no width, conversion or echo and sets no
// field. STRUCLENGTH, COUNT and STRINGLENGTH each set their own flag in dataSection when given.
inline constexpr KeywordEntry kMQCFSLKeywords[] = {
    {.keyword = "TYPE",
     VEXA_PCF_FIELD(MQCFSL, Type),
     .conversion = Conversion::Integer,
     .echo = "MQCFSL Type options: %i\n"},
    {.keyword = "STRUCLENGTH",
     VEXA_PCF_FIELD(MQCFSL, StrucLength),
     .conversion = Conversion::Integer,
     .echo = "MQCFSL StrucLength: %i\n",
     .given = {&dataSection.cfslStrucLengthGiven, true}},
    {.keyword = "PARAMETER",
     VEXA_PCF_FIELD(MQCFSL, Parameter),
     .conversion = Conversion::Integer,
     .echo = "MQCFSL Parameter options: %i\n"},
    {.keyword = "CODEDCHARSETID",
     VEXA_PCF_FIELD(MQCFSL, CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQCFSL CodedCharSetId: %i\n",
     .effects = Effect::SetsCharacterSet},
    {.keyword = "COUNT",
     VEXA_PCF_FIELD(MQCFSL, Count),
     .conversion = Conversion::Integer,
     .echo = "MQCFSL Count: %i\n",
     .given = {&dataSection.cfslCountGiven, true}},
    {.keyword = "STRINGLENGTH",
     VEXA_PCF_FIELD(MQCFSL, StringLength),
     .conversion = Conversion::Integer,
     .echo = "MQCFSL StringLength: %i\n",
     .given = {&dataSection.cfslStringLengthGiven, true},
     .grammar = Grammar::AllowsStartData},
    {.keyword = "STRINGS", .grammar = Grammar::AllowsStartData},
};

#undef VEXA_PCF_FIELD

// Each sets the field of the current structure of its kind that the record
// names and answers true; answers false, changing nothing, for any other
// record.
inline bool ProcessMQCFHKeyword(std::string_view record, int runMode) {
  // These five functions differ only in the StructureKind they pass, which picks the table. Each
  // reduces ProcessKeywordSet's pointer answer to whether it is non-null.
  return ProcessKeywordSet(StructureKind::MQCFH, record, runMode) != nullptr;
}
// For MQCFIN, no row has a given flag or effect, so a true answer here means only that one field
// was set.
inline bool ProcessMQCFINKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQCFIN, record, runMode) != nullptr;
}
// For MQCFST, STRING is the row that writes text after the structure and may open a data section.
// The table keeps STRINGLENGTH ahead of it, since STRING begins STRINGLENGTH.
inline bool ProcessMQCFSTKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQCFST, record, runMode) != nullptr;
}
// For MQCFIL, a match on STRUCLENGTH also fixes the message length through its effect, beyond
// setting the field.
inline bool ProcessMQCFILKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQCFIL, record, runMode) != nullptr;
}
// runMode reaches ProcessKeywordSet unchanged in all five functions; nothing in them reads it.
inline bool ProcessMQCFSLKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQCFSL, record, runMode) != nullptr;
}

}  // namespace vexa
