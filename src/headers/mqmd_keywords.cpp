// The MQMD keyword table and its handler: one row per descriptor field.
#include "headers/mqmd_keywords.h"

#include <vexamq/mqi.h>

#include <array>
#include <cstddef>

#include "base/record.h"
#include "compose/arena.h"

namespace vexa {

namespace {

constexpr std::int8_t Flag(MQMDField field) { return static_cast<std::int8_t>(field); }

}  // namespace

#define VEXA_MQMD_FIELD(name) \
  static_cast<std::uint16_t>(offsetof(MQMD, name)), static_cast<std::uint16_t>(sizeof(MQMD{}.name))

constexpr std::array<KeywordEntry, kMQMDFields> kMQMDKeywords = {{
    {"STRUCID", VEXA_MQMD_FIELD(StrucId), Conversion::BlankPadded, "MQMD StrucId: %s\n\n", Effect::None,
     Flag(MQMDField::StrucId)},
    {"VERSION", VEXA_MQMD_FIELD(Version), Conversion::Integer, "MQMD Version: %i\n", Effect::None,
     Flag(MQMDField::Version)},
    {"REPORT", VEXA_MQMD_FIELD(Report), Conversion::IntegerAdded, "Report options: %i\n", Effect::None,
     Flag(MQMDField::Report)},
    {"MSGTYPE", VEXA_MQMD_FIELD(MsgType), Conversion::Integer, "MQMD message type: %i\n", Effect::None,
     Flag(MQMDField::MsgType)},
    {"EXPIRY", VEXA_MQMD_FIELD(Expiry), Conversion::Integer, "MQMD expiry: %i\n", Effect::None,
     Flag(MQMDField::Expiry)},
    {"FEEDBACK", VEXA_MQMD_FIELD(Feedback), Conversion::Integer, "MQMD feedback: %i\n", Effect::None,
     Flag(MQMDField::Feedback)},
    {"ENCODING", VEXA_MQMD_FIELD(Encoding), Conversion::Integer, "MQMD encoding: %i\n", Effect::None,
     Flag(MQMDField::Encoding)},
    {"CODEDCHARSETID", VEXA_MQMD_FIELD(CodedCharSetId), Conversion::Integer, "MQMD CCSid: %i\n",
     Effect::SetsCharacterSet, Flag(MQMDField::CodedCharSetId)},
    {"FORMAT", VEXA_MQMD_FIELD(Format), Conversion::BlankPadded, "MQMD Format: %.8s\n", Effect::None,
     Flag(MQMDField::Format)},
    {"PRIORITY", VEXA_MQMD_FIELD(Priority), Conversion::Integer, "MQMD Priority: %i\n", Effect::None,
     Flag(MQMDField::Priority)},
    {"PERSISTENCE", VEXA_MQMD_FIELD(Persistence), Conversion::Integer, "MQMD Persistence: %i\n", Effect::None,
     Flag(MQMDField::Persistence)},
    {"MSGID", VEXA_MQMD_FIELD(MsgId), Conversion::ZeroPadded, "MQMD Msgid: %s\n", Effect::None, Flag(MQMDField::MsgId)},
    {"CORRELID", VEXA_MQMD_FIELD(CorrelId), Conversion::ZeroPadded, "MQMD Correlid: %s\n", Effect::None,
     Flag(MQMDField::CorrelId)},
    {"BACKOUTCOUNT", VEXA_MQMD_FIELD(BackoutCount), Conversion::Integer, "MQMD BackoutCount: %i\n", Effect::None,
     Flag(MQMDField::BackoutCount)},
    {"REPLYTOQMGR", VEXA_MQMD_FIELD(ReplyToQMgr), Conversion::BlankPadded, "MQMD ReplyToQMgr: %.48s\n", Effect::None,
     Flag(MQMDField::ReplyToQMgr)},
    {"REPLYTOQ", VEXA_MQMD_FIELD(ReplyToQ), Conversion::BlankPadded, "MQMD Replytoq: %.48s\n", Effect::None,
     Flag(MQMDField::ReplyToQ)},
    {"USERIDENTIFIER", VEXA_MQMD_FIELD(UserIdentifier), Conversion::BlankArea, "MQMD Userid: %s\n", Effect::None,
     Flag(MQMDField::UserIdentifier)},
    {"ACCOUNTINGTOKEN", VEXA_MQMD_FIELD(AccountingToken), Conversion::ZeroPadded, "MQMD Account token: %s\n",
     Effect::None, Flag(MQMDField::AccountingToken)},
    {"APPLIDENTITYDATA", VEXA_MQMD_FIELD(ApplIdentityData), Conversion::ZeroPadded, "MQMD ApplIdentityData: %.24s\n",
     Effect::None, Flag(MQMDField::ApplIdentityData)},
    {"PUTAPPLNAME", VEXA_MQMD_FIELD(PutApplName), Conversion::ZeroPadded, "MQMD Putapplname: %.28s\n", Effect::None,
     Flag(MQMDField::PutApplName)},
    {"PUTAPPLTYPE", VEXA_MQMD_FIELD(PutApplType), Conversion::Integer, "MQMD Putappltype: %i\n", Effect::None,
     Flag(MQMDField::PutApplType)},
    {"PUTDATE", VEXA_MQMD_FIELD(PutDate), Conversion::ZeroPadded, "MQMD Putdate: %s\n", Effect::None,
     Flag(MQMDField::PutDate)},
    {"PUTTIME", VEXA_MQMD_FIELD(PutTime), Conversion::ZeroPadded, "MQMD Puttime: %s\n", Effect::None,
     Flag(MQMDField::PutTime)},
    {"APPLORIGINDATA", VEXA_MQMD_FIELD(ApplOriginData), Conversion::ZeroPadded, "MQMD ApplOriginData %s\n",
     Effect::None, Flag(MQMDField::ApplOriginData)},
    {"GROUPID", VEXA_MQMD_FIELD(GroupId), Conversion::ZeroPadded, "MQMD Group Id %s\n", Effect::None,
     Flag(MQMDField::GroupId)},
    {"MSGSEQNUMBER", VEXA_MQMD_FIELD(MsgSeqNumber), Conversion::Integer, "MQMD MsgSeqNumber: %d\n", Effect::None,
     Flag(MQMDField::MsgSeqNumber)},
    {"OFFSET", VEXA_MQMD_FIELD(Offset), Conversion::Integer, "MQMD Offset: %d\n", Effect::None,
     Flag(MQMDField::Offset)},
    {"MSGFLAGS", VEXA_MQMD_FIELD(MsgFlags), Conversion::Integer, "MQMD Msgflags: %i\n", Effect::None,
     Flag(MQMDField::MsgFlags)},
    {"ORIGINALLENGTH", VEXA_MQMD_FIELD(OriginalLength), Conversion::Integer, "MQMD OriginalLength: %d\n", Effect::None,
     Flag(MQMDField::OriginalLength)},
}};

#undef VEXA_MQMD_FIELD

namespace {

static_assert(NoKeywordShadowed(kMQMDKeywords), "a longer keyword must stand before its prefix");
static_assert(FieldsWellFormed(kMQMDKeywords, sizeof(MQMD)));
static_assert(EchoesMatchFields(kMQMDKeywords));

// Each field has exactly one keyword, and each keyword sets its own field's flag.
constexpr bool EveryFieldOnce() {
  bool seen[kMQMDFields] = {};
  for (const KeywordEntry& e : kMQMDKeywords) {
    if (e.givenFlag < 0 || static_cast<std::size_t>(e.givenFlag) >= kMQMDFields || seen[e.givenFlag]) return false;
    seen[e.givenFlag] = true;
  }
  return true;
}
static_assert(EveryFieldOnce());

}  // namespace

std::span<const KeywordEntry> MQMDKeywords() { return kMQMDKeywords; }

bool IsMQMDKeywordRecord(std::string_view record) { return MatchesKeyword(Row(StructureKind::MQMD), record); }

bool ProcessMQMDKeyword(std::string_view record, int runMode) {
  return ProcessKeywordSet(StructureKind::MQMD, record, runMode);
}

}  // namespace vexa
