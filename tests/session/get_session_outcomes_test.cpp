// The get-and-compare session's answers to what a queue manager seldom says:
// format errors, other warnings, failed calls, inconsistent truncations.
// Which calls follow, what is printed, and the verdict and exit status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compose/arena.h"
#include "fake_mqi.h"
#include "queue/session.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::fake;
using testing::GetAnswer;
using testing::kCompareFailure;
using testing::kCompareSuccess;

// Every case puts its fake get's answers against this one expected message, an MQMD with the body
// "body".
const std::string kScript = "TESTSTART\nMQMD\nSTARTDATA\nbody\nENDDATA\nTESTEND\n";
// The output of a successful connect and open to Q1 on the default queue manager, up to where the
// got message's data would be printed.
const std::string kConnected =
    "\nQmgrname: \nMQCONN reason code: 0\n\nMQOPEN: Q1\nMQOPEN reason code: 0\nMessage data:\t";
// The comparison output when the got body equals the expected "body".
const std::string kIdentical =
    "\n\nComparing expected with got MQMD fields...\n"
    "\nComparing message body content...\n\nExpected Message = body\n\nGot Message      = body\n"
    "Message contents are identical\n\n";
const std::string kPassed = "\n      TEST PASSED     \nThe got message was identical to the dat file used\n";
const std::string kDifferent = "\n !!!!!TEST FAILED!!!!!\nThe got message was different to the dat file used\n";
const std::string kNoMessage = "\n !!!!!TEST FAILED!!!!!\nThere is no message to get\n";
// The close and disconnect lines when both succeed, printed before the verdict lines above.
const std::string kEnd = "\nMQCLOSE reason code: 0\n\nMQDISC reason code: 0\n";

using Calls = std::vector<std::string>;

// The fake is reset before each case's arrange runs. options goes into the OPTIONS block, and
// output is checked from the first "\nQmgrname: " so that earlier lines are ignored.
struct Case {
  const char* name;
  void (*arrange)();
  std::string options;  // OPTIONS block records after DEBUGLEVEL 1
  int status;
  Calls calls;
  std::string output;  // from "Qmgrname" on
};

TEST(GetSessionOutcomes, EachAnswerLeadsWhereItShould) {
  const Calls once = {"MQCONN", "MQOPEN", "MQGET", "MQCLOSE", "MQDISC"};
  const Calls backedOut = {"MQCONN", "MQOPEN", "MQGET", "MQCLOSE", "MQBACK", "MQDISC"};
  const Case cases[] = {
      {"a format error is only reported: the comparisons decide",
       [] {
         // A format-error warning still delivers the body, so the comparison runs and the case
         // ends with status 0.
         fake.gets = {{MQCC_WARNING, MQRC_FORMAT_ERROR, "body"}};
       },
       "", 0, once,
       kConnected +
           "\nMQGET  reason code: 2110\nMQGET caused a warning, reason: 2110\nFormat Error - 2110, Continuing..." +
           kIdentical + kEnd + kPassed + kCompareSuccess},
      {"a format error does not wipe out an earlier round's empty queue",
       [] {
         // DUPLICATE 2 makes two gets. The first finds the queue empty and the second only warns,
         // yet the verdict stays "no message" with 2033's exit status 2.
         fake.gets = {{MQCC_FAILED, MQRC_NO_MSG_AVAILABLE, ""}, {MQCC_WARNING, MQRC_FORMAT_ERROR, "body"}};
       },
       "DUPLICATE 2\n",
       2,
       {"MQCONN", "MQOPEN", "MQGET", "MQGET", "MQCLOSE", "MQDISC"},
       kConnected +
           "\nMQGET  reason code: 2033\nMQGET failed, reason: 2033\nThe queue is empty, no message got.\n"
           "\nMQGET  reason code: 2110\nMQGET caused a warning, reason: 2110\nFormat Error - 2110, Continuing..." +
           kEnd + kNoMessage + "\nReason code 2033: exit status 2\n" + kCompareFailure},
      {"another warning ends with its own status and compares nothing",
       [] {
         // The fake reports length 9 but copies only "bo". This warning ends with status 4 and
         // prints no comparison lines.
         fake.gets = {{MQCC_WARNING, MQRC_TRUNCATED_MSG_ACCEPTED, "bo", 9}};
       },
       "MQGMOOPTIONS 16449\n", 4, once,
       kConnected + "\nMQGET  reason code: 2079\nMQGET caused a warning, reason: 2079\n" + kEnd +
           "\nReason code 2079: exit status 4\n" + kCompareFailure},
      {"a failed get is backed out",
       [] {
         // A failed get adds MQBACK after MQCLOSE, and the verdict is "different" with status 1.
         fake.gets = {{MQCC_FAILED, MQRC_GET_INHIBITED, ""}};
       },
       "", 1, backedOut,
       kConnected +
           "\nMQGET  reason code: 2016\nMQGET failed, reason: 2016\n\nMQCLOSE reason code: 0\n"
           "\nMQBACK return code: 0\n\nMQDISC reason code: 0\n" +
           kDifferent + kCompareFailure},
      {"failed connect and open do not stop the session",
       [] {
         // Every call here fails, yet the session still makes each call through to disconnect and
         // then reports a difference.
         fake.conn = {MQCC_FAILED, MQRC_Q_MGR_NOT_AVAILABLE};
         fake.open = {MQCC_FAILED, MQRC_HCONN_ERROR};
         fake.close = {MQCC_FAILED, MQRC_HCONN_ERROR};
         fake.gets = {{MQCC_FAILED, MQRC_HCONN_ERROR, ""}};
       },
       "", 1, backedOut,
       "\nQmgrname: \nMQCONN failed, reason: 2059\n\nMQOPEN failed, reason: 2018\nMessage data:\t"
       "\nMQGET  reason code: 2018\nMQGET failed, reason: 2018\n"
       "\nMQCLOSE failed, reason: 2018\n\nMQCLOSE reason code: 2018\n"
       "\nMQBACK return code: 0\n\nMQDISC reason code: 0\n" +
           kDifferent + kCompareFailure},
      {"an incomplete group on close is a failure in this mode",
       [] {
         fake.gets = {{MQCC_OK, MQRC_NONE, "body"}};
         // In get mode an incomplete group on close is a failure that leads to a backout, unlike
         // the put session's warning.
         fake.close = {MQCC_WARNING, MQRC_INCOMPLETE_GROUP};
       },
       "", 1, backedOut,
       kConnected + "\nMQGET  reason code: 0\n" + kIdentical +
           "\nMQCLOSE failed, reason: 2241\n\nMQCLOSE reason code: 2241\n"
           "\nMQBACK return code: 0\n\nMQDISC reason code: 0\n" +
           kDifferent + kCompareFailure},
      {"a truncation that reports no larger length is not repeated",
       [] {
         // The reported length 4 is no larger than the 4-byte buffer, so no second get follows.
         // The bodies compare equal, but 2080 still gives exit status 3.
         fake.gets = {{MQCC_WARNING, MQRC_TRUNCATED_MSG_FAILED, "body", 4}};
       },
       "", 3, once,
       kConnected +
           "\nMQGET  reason code: 2080\nMQGET caused a warning, reason: 2080\n"
           "Queue Message Length: 4\nFile Message Length: 4\nMessage Truncation Problem - 2080, \tContinuing...\n" +
           kIdentical + kEnd + "\nReason code 2080: exit status 3\n" + kCompareFailure},
  };
  for (const Case& c : cases) {
    // The fake is shared by every case, so it is reset before each one arranges its answers.
    fake = testing::FakeQueueManager{};
    c.arrange();
    const testing::RunResult result = testing::RunScript("OPTIONS\nDEBUGLEVEL 1\n" + c.options + kScript, kGetMode);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(fake.calls, c.calls) << c.name;
    // Output before the connect line is skipped, so each case's expected text starts at
    // "\nQmgrname: ".
    const std::size_t from = result.output.find("\nQmgrname: ");
    ASSERT_NE(from, std::string::npos) << c.name << result.output;
    EXPECT_EQ(result.output.substr(from), c.output) << c.name;
  }
}

TEST(GetSessionOutcomes, TheRepeatedGetIsGivenTheMessagesLength) {
  fake = testing::FakeQueueManager{};
  // The first get reports 9 bytes for a 4-byte buffer (the composed message's length). The second
  // answer then carries the full "body more".
  fake.gets = {{MQCC_WARNING, MQRC_TRUNCATED_MSG_FAILED, "body", 9}, {MQCC_OK, MQRC_NONE, "body more"}};
  const testing::RunResult result = testing::RunScript("OPTIONS\nWAITINTERVAL 250\n" + kScript, kGetMode);
  EXPECT_EQ(result.status, 1) << result.output;  // the longer body differs
  // The repeated get's buffer length is the 9 that the truncated get reported.
  EXPECT_EQ(fake.getBufferLengths, (std::vector<MQLONG>{4, 9}));
  // The open and get option values, and the wait interval from WAITINTERVAL 250, exactly as the
  // session passed them.
  EXPECT_EQ(fake.openOptions, 8193);
  EXPECT_EQ(fake.getOptions, 16385);
  EXPECT_EQ(fake.getWaitInterval, 250);
}

TEST(GetSessionOutcomes, AReceiveBufferNotObtainedEndsTheRunBeforeAnyGet) {
  // CopyMessage is called directly on a 4-byte composed message whose message copy exists but
  // whose receive buffer does not.
  testing::FreshRun(kGetMode);
  composition.messageLength = 4;
  std::memcpy(composition.messageBuffer.get(), "body", 4);
  session.messageCopy.reset(new std::uint8_t[4]);
  session.receiveBuffer.reset();
  const testing::RunResult result = testing::Observe([] { CopyMessage(); });
  // The run must end through EndRun with status 1 before any get: the output holds only the
  // allocation message and the failure verdict.
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, std::string("Storage allocation for the message buffer failed:\t") + kCompareFailure);
}

}  // namespace
}  // namespace vexa
