// The MQMD keyword set: the opening check of a test's descriptor section and
// the keyword table that fills the current MQMD, with the field-given flags
// that a get-and-compare run reads.
#pragma once

#include <vexamq/mqi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/run_context.h"
#include "headers/keyword_set.h"

namespace vexa {

// The offset and width of an MQMD field.
#define VEXA_MQMD_FIELD(name) \
  .offset = static_cast<std::uint16_t>(offsetof(MQMD, name)), .width = static_cast<std::uint16_t>(sizeof(MQMD{}.name))

// The field-given flag of an MQMD field, set whenever its keyword is recognised.
constexpr Given MQMDGiven(MQMDField field) { return {&mqmdGiven.flags[static_cast<std::size_t>(field)]}; }

// The MQMD keyword table, in matching order: REPLYTOQMGR before REPLYTOQ.
inline constexpr std::array<KeywordEntry, kMQMDFields> kMQMDKeywords = {{
    {.keyword = "STRUCID",
     VEXA_MQMD_FIELD(StrucId),
     .conversion = Conversion::BlankPadded,
     .echo = "MQMD StrucId: %s\n\n",
     .given = MQMDGiven(MQMDField::StrucId)},
    {.keyword = "VERSION",
     VEXA_MQMD_FIELD(Version),
     .conversion = Conversion::Integer,
     .echo = "MQMD Version: %i\n",
     .given = MQMDGiven(MQMDField::Version)},
    {.keyword = "REPORT",
     VEXA_MQMD_FIELD(Report),
     .conversion = Conversion::IntegerAdded,
     .echo = "Report options: %i\n",
     .given = MQMDGiven(MQMDField::Report)},
    {.keyword = "MSGTYPE",
     VEXA_MQMD_FIELD(MsgType),
     .conversion = Conversion::Integer,
     .echo = "MQMD message type: %i\n",
     .given = MQMDGiven(MQMDField::MsgType)},
    {.keyword = "EXPIRY",
     VEXA_MQMD_FIELD(Expiry),
     .conversion = Conversion::Integer,
     .echo = "MQMD expiry: %i\n",
     .given = MQMDGiven(MQMDField::Expiry)},
    {.keyword = "FEEDBACK",
     VEXA_MQMD_FIELD(Feedback),
     .conversion = Conversion::Integer,
     .echo = "MQMD feedback: %i\n",
     .given = MQMDGiven(MQMDField::Feedback)},
    {.keyword = "ENCODING",
     VEXA_MQMD_FIELD(Encoding),
     .conversion = Conversion::Integer,
     .echo = "MQMD encoding: %i\n",
     .given = MQMDGiven(MQMDField::Encoding)},
    {.keyword = "CODEDCHARSETID",
     VEXA_MQMD_FIELD(CodedCharSetId),
     .conversion = Conversion::Integer,
     .echo = "MQMD CCSid: %i\n",
     .effects = Effect::SetsCharacterSet,
     .given = MQMDGiven(MQMDField::CodedCharSetId)},
    {.keyword = "FORMAT",
     VEXA_MQMD_FIELD(Format),
     .conversion = Conversion::BlankPadded,
     .echo = "MQMD Format: %.8s\n",
     .given = MQMDGiven(MQMDField::Format)},
    {.keyword = "PRIORITY",
     VEXA_MQMD_FIELD(Priority),
     .conversion = Conversion::Integer,
     .echo = "MQMD Priority: %i\n",
     .given = MQMDGiven(MQMDField::Priority)},
    {.keyword = "PERSISTENCE",
     VEXA_MQMD_FIELD(Persistence),
     .conversion = Conversion::Integer,
     .echo = "MQMD Persistence: %i\n",
     .given = MQMDGiven(MQMDField::Persistence)},
    {.keyword = "MSGID",
     VEXA_MQMD_FIELD(MsgId),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD Msgid: %s\n",
     .given = MQMDGiven(MQMDField::MsgId)},
    {.keyword = "CORRELID",
     VEXA_MQMD_FIELD(CorrelId),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD Correlid: %s\n",
     .given = MQMDGiven(MQMDField::CorrelId)},
    {.keyword = "BACKOUTCOUNT",
     VEXA_MQMD_FIELD(BackoutCount),
     .conversion = Conversion::Integer,
     .echo = "MQMD BackoutCount: %i\n",
     .given = MQMDGiven(MQMDField::BackoutCount)},
    {.keyword = "REPLYTOQMGR",
     VEXA_MQMD_FIELD(ReplyToQMgr),
     .conversion = Conversion::BlankPadded,
     .echo = "MQMD ReplyToQMgr: %.48s\n",
     .given = MQMDGiven(MQMDField::ReplyToQMgr)},
    {.keyword = "REPLYTOQ",
     VEXA_MQMD_FIELD(ReplyToQ),
     .conversion = Conversion::BlankPadded,
     .echo = "MQMD Replytoq: %.48s\n",
     .given = MQMDGiven(MQMDField::ReplyToQ)},
    {.keyword = "USERIDENTIFIER",
     VEXA_MQMD_FIELD(UserIdentifier),
     .conversion = Conversion::BlankArea,
     .echo = "MQMD Userid: %s\n",
     .given = MQMDGiven(MQMDField::UserIdentifier)},
    {.keyword = "ACCOUNTINGTOKEN",
     VEXA_MQMD_FIELD(AccountingToken),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD Account token: %s\n",
     .given = MQMDGiven(MQMDField::AccountingToken)},
    {.keyword = "APPLIDENTITYDATA",
     VEXA_MQMD_FIELD(ApplIdentityData),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD ApplIdentityData: %.24s\n",
     .given = MQMDGiven(MQMDField::ApplIdentityData)},
    {.keyword = "PUTAPPLNAME",
     VEXA_MQMD_FIELD(PutApplName),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD Putapplname: %.28s\n",
     .given = MQMDGiven(MQMDField::PutApplName)},
    {.keyword = "PUTAPPLTYPE",
     VEXA_MQMD_FIELD(PutApplType),
     .conversion = Conversion::Integer,
     .echo = "MQMD Putappltype: %i\n",
     .given = MQMDGiven(MQMDField::PutApplType)},
    {.keyword = "PUTDATE",
     VEXA_MQMD_FIELD(PutDate),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD Putdate: %s\n",
     .given = MQMDGiven(MQMDField::PutDate)},
    {.keyword = "PUTTIME",
     VEXA_MQMD_FIELD(PutTime),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD Puttime: %s\n",
     .given = MQMDGiven(MQMDField::PutTime)},
    {.keyword = "APPLORIGINDATA",
     VEXA_MQMD_FIELD(ApplOriginData),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD ApplOriginData %s\n",
     .given = MQMDGiven(MQMDField::ApplOriginData)},
    {.keyword = "GROUPID",
     VEXA_MQMD_FIELD(GroupId),
     .conversion = Conversion::ZeroPadded,
     .echo = "MQMD Group Id %s\n",
     .given = MQMDGiven(MQMDField::GroupId)},
    {.keyword = "MSGSEQNUMBER",
     VEXA_MQMD_FIELD(MsgSeqNumber),
     .conversion = Conversion::Integer,
     .echo = "MQMD MsgSeqNumber: %d\n",
     .given = MQMDGiven(MQMDField::MsgSeqNumber)},
    {.keyword = "OFFSET",
     VEXA_MQMD_FIELD(Offset),
     .conversion = Conversion::Integer,
     .echo = "MQMD Offset: %d\n",
     .given = MQMDGiven(MQMDField::Offset)},
    {.keyword = "MSGFLAGS",
     VEXA_MQMD_FIELD(MsgFlags),
     .conversion = Conversion::Integer,
     .echo = "MQMD Msgflags: %i\n",
     .given = MQMDGiven(MQMDField::MsgFlags)},
    {.keyword = "ORIGINALLENGTH",
     VEXA_MQMD_FIELD(OriginalLength),
     .conversion = Conversion::Integer,
     .echo = "MQMD OriginalLength: %d\n",
     .given = MQMDGiven(MQMDField::OriginalLength)},
}};

#undef VEXA_MQMD_FIELD

// Defined as a span over kMQMDKeywords, so it views that single inline array without copying it.
// Its size is kMQMDFields, and its rows keep the table's matching order, with REPLYTOQMGR before
// REPLYTOQ. The array has static storage, so the span stays valid for the whole run. The
// static_assert beside the definition proves at compile time that every row's given flag points
// into mqmdGiven.flags and that no two rows share a flag. A row added without a flag, or with a
// repeated one, stops the build.
std::span<const KeywordEntry> MQMDKeywords();

// True when the record is the MQMD keyword record: "MQMD" followed by a
// blank, a tab, a line end or the end of the record.
bool IsMQMDKeywordRecord(std::string_view record);

// Sets the field of the current MQMD that the record names and answers true;
// answers false, changing nothing, for any other record.
bool ProcessMQMDKeyword(std::string_view record, int runMode);

}  // namespace vexa
