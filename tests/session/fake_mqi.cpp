// The scripted queue manager's eight calls.
#include "fake_mqi.h"

#include <cstring>

namespace vexa::testing {

// The one fake that every call below reads its answers from and records into. Nothing here clears
// it, so a test assigns a fresh FakeQueueManager before arranging its answers.
FakeQueueManager fake;

namespace {
// Copies a scripted answer's completion and reason codes into the caller's out-parameters. MQPUT
// uses it only for its failing put, and MQGET never does.
void Reply(const Answer& answer, PMQLONG cc, PMQLONG rc) {
  *cc = answer.compCode;
  *rc = answer.reason;
}
}  // namespace

}  // namespace vexa::testing

using vexa::testing::fake;

extern "C" {

// Hands back handle 7 whatever the scripted answer, so later calls get a handle even when the
// connect is told to fail.
void MQCONN(PMQCHAR, PMQHCONN hconn, PMQLONG cc, PMQLONG rc) {
  fake.calls.push_back("MQCONN");
  *hconn = 7;
  vexa::testing::Reply(fake.conn, cc, rc);
}

void MQDISC(PMQHCONN hconn, PMQLONG cc, PMQLONG rc) {
  fake.calls.push_back("MQDISC");
  *hconn = MQHC_UNUSABLE_HCONN;
  vexa::testing::Reply(fake.disc, cc, rc);
}

void MQOPEN(MQHCONN, PMQVOID od, MQLONG options, PMQHOBJ hobj, PMQLONG cc, PMQLONG rc) {
  fake.calls.push_back("MQOPEN");
  fake.openOptions = options;
  // ObjectName is overwritten only when a test sets openedName. It is zeroed first so that a
  // shorter name keeps no trailing bytes of the name the caller passed.
  if (!fake.openedName.empty()) {
    MQOD* descriptor = static_cast<MQOD*>(od);
    std::memset(descriptor->ObjectName, 0, sizeof descriptor->ObjectName);
    std::memcpy(descriptor->ObjectName, fake.openedName.data(), fake.openedName.size());
  }
  *hobj = 3;
  vexa::testing::Reply(fake.open, cc, rc);
}

void MQCLOSE(MQHCONN, PMQHOBJ, MQLONG, PMQLONG cc, PMQLONG rc) {
  fake.calls.push_back("MQCLOSE");
  vexa::testing::Reply(fake.close, cc, rc);
}

void MQPUT(MQHCONN, MQHOBJ, PMQVOID md, PMQVOID pmo, MQLONG length, PMQVOID buffer, PMQLONG cc, PMQLONG rc) {
  fake.calls.push_back("MQPUT");
  MQMD* descriptor = static_cast<MQMD*>(md);
  // The MsgId is recorded before this put can fill it in, so putMsgIds shows what the caller
  // passed on each put.
  fake.putMsgIds.emplace_back(reinterpret_cast<const char*>(descriptor->MsgId), sizeof descriptor->MsgId);
  fake.putBodies.emplace_back(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
  fake.putOptions = static_cast<MQPMO*>(pmo)->Options;
  // Puts count from 1, as failingPut does. With failingPut 2, the first put succeeds and the
  // second gets fake.put's answer and returns with its MsgId untouched.
  const int number = static_cast<int>(fake.putBodies.size());
  if (number == fake.failingPut) {
    vexa::testing::Reply(fake.put, cc, rc);
    return;
  }
  // Like a queue manager: an all-zero MsgId comes back filled in.
  if (descriptor->MsgId[0] == 0) std::memset(descriptor->MsgId, 'A' + number, sizeof descriptor->MsgId);
  *cc = MQCC_OK;
  *rc = MQRC_NONE;
}

void MQGET(MQHCONN, MQHOBJ, PMQVOID, PMQVOID gmo, MQLONG length, PMQVOID buffer, PMQLONG dataLength, PMQLONG cc,
           PMQLONG rc) {
  fake.calls.push_back("MQGET");
  fake.getOptions = static_cast<MQGMO*>(gmo)->Options;
  fake.getWaitInterval = static_cast<MQGMO*>(gmo)->WaitInterval;
  // This get's index into gets is taken before its length is recorded, so the first get reads
  // gets[0].
  const std::size_t number = fake.getBufferLengths.size();
  fake.getBufferLengths.push_back(length);
  *dataLength = 0;
  // Once the scripted answers run out, every further get reports no message available (2033).
  if (number >= fake.gets.size()) {
    *cc = MQCC_FAILED;
    *rc = MQRC_NO_MSG_AVAILABLE;
    return;
  }
  const vexa::testing::GetAnswer& answer = fake.gets[number];
  const std::size_t room = length > 0 ? static_cast<std::size_t>(length) : 0;
  // Copies the smaller of the body and the buffer, but reports the scripted length. For example,
  // {"body", 9} into a 4-byte buffer copies 4 bytes and reports 9, which is how a truncation is
  // staged.
  const std::size_t copied = answer.body.size() < room ? answer.body.size() : room;
  if (copied > 0) std::memcpy(buffer, answer.body.data(), copied);
  *dataLength = answer.dataLength >= 0 ? answer.dataLength : static_cast<MQLONG>(answer.body.size());
  *cc = answer.compCode;
  *rc = answer.reason;
}

void MQCMIT(MQHCONN, PMQLONG cc, PMQLONG rc) {
  fake.calls.push_back("MQCMIT");
  vexa::testing::Reply(fake.cmit, cc, rc);
}

void MQBACK(MQHCONN, PMQLONG cc, PMQLONG rc) {
  fake.calls.push_back("MQBACK");
  vexa::testing::Reply(fake.back, cc, rc);
}

}  // extern "C"
