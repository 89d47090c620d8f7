// The put session's answers to every outcome a queue manager can give: which
// calls follow, what is printed, and the verdict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_mqi.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::fake;
using testing::RunScript;

using testing::kFailure;
using testing::kSuccess;
const std::string kScript = "TESTSTART\nMQMD\nSTARTDATA\nbody\nENDDATA\nTESTEND\n";
// Each case's output is compared from this line on, so the lines printed while the script is read
// are left out.
const std::string kPutting = "\nEnd of message definition... putting to queue...\n";
// The output of a successful connect and open to Q1, followed by the shown message data.
const std::string kOpened =
    "\nQmgrname: \nMQCONN reason code: 0\n\nMQOPEN: Q1\nMQOPEN reason code: 0\nMessage data:\tbody\n";

using Calls = std::vector<std::string>;

// The fake is reset before each case's arrange runs. When options is empty, the script gets no
// OPTIONS block at all.
struct Case {
  const char* name;
  void (*arrange)();
  std::string options;  // OPTIONS block records
  int status;
  Calls calls;
  std::string output;  // after "putting to queue"
};

TEST(SessionOutcomes, EachAnswerLeadsWhereItShould) {
  const Calls full = {"MQCONN", "MQOPEN", "MQPUT", "MQCLOSE", "MQDISC"};
  const Case cases[] = {
      {"already connected counts as connected",
       [] {
         // An already-connected warning (2002) counts as connected: every call follows and the run
         // succeeds.
         fake.conn = {MQCC_WARNING, MQRC_ALREADY_CONNECTED};
       },
       "", 0, full,
       "\nQmgrname: \nMQCONN reason code: 2002\n\nMQOPEN: Q1\nMQOPEN reason code: 0\nMessage data:\tbody\n"
       "MQPUT  reason code: 0\n\nMQCLOSE reason code: 0\n\nMQDISC reason code: 0\n" +
           std::string(kSuccess)},
      {"a failed connect ends the run",
       [] {
         // A failed connect is the only call made, and the run ends with status 1.
         fake.conn = {MQCC_FAILED, MQRC_Q_MGR_NOT_AVAILABLE};
       },
       "",
       1,
       {"MQCONN"},
       "\nQmgrname: \nMQCONN failed, reason: 2059\n" + std::string(kFailure)},
      {"the opened name is shown as the open left it", [] { fake.openedName = "RESOLVED.QUEUE"; }, "", 0, full,
       "\nQmgrname: \nMQCONN reason code: 0\n\nMQOPEN: RESOLVED.QUEUE\nMQOPEN reason code: 0\nMessage data:\tbody\n"
       "MQPUT  reason code: 0\n\nMQCLOSE reason code: 0\n\nMQDISC reason code: 0\n" +
           std::string(kSuccess)},
      {"a failed put stops at once: no close, no disconnect",
       [] {
         // With DUPLICATE 3 and failingPut 2, the first put succeeds and the second fails. The
         // third put, the close and the disconnect never happen.
         fake.failingPut = 2;
         fake.put = {MQCC_FAILED, MQRC_Q_FULL};
       },
       "DUPLICATE 3\n",
       1,
       {"MQCONN", "MQOPEN", "MQPUT", "MQPUT"},
       kOpened + "MQPUT  reason code: 0\n\nMQPUT failed, reason: 2053\n" + kFailure},
      {"an incomplete group on close is a warning",
       [] {
         // An incomplete group on close is printed as a warning, and the disconnect and the
         // success verdict still follow.
         fake.close = {MQCC_WARNING, MQRC_INCOMPLETE_GROUP};
       },
       "", 0, full,
       kOpened +
           "MQPUT  reason code: 0\n\nMQCLOSE warning, reason: 2241 - continue processing\n"
           "\nMQCLOSE reason code: 2241\n\nMQDISC reason code: 0\n" +
           kSuccess},
      {"an incomplete message on close is a warning",
       [] {
         // An incomplete message is treated the same way, even with a failed completion code.
         fake.close = {MQCC_FAILED, MQRC_INCOMPLETE_MSG};
       },
       "", 0, full,
       kOpened +
           "MQPUT  reason code: 0\n\nMQCLOSE warning, reason: 2242 - continue processing\n"
           "\nMQCLOSE reason code: 2242\n\nMQDISC reason code: 0\n" +
           kSuccess},
      {"any other close failure ends the run",
       [] {
         // Any other close failure ends the run before the disconnect.
         fake.close = {MQCC_FAILED, MQRC_HOBJ_ERROR};
       },
       "",
       1,
       {"MQCONN", "MQOPEN", "MQPUT", "MQCLOSE"},
       kOpened + "MQPUT  reason code: 0\n\nMQCLOSE failed, reason: 2019\n" + kFailure},
      {"commit without a unit of work is no failure",
       [] {
         // With COMMITMQ, the commit's environment error (2012) is only printed, and the run
         // succeeds.
         fake.cmit = {MQCC_FAILED, MQRC_ENVIRONMENT_ERROR};
       },
       "COMMITMQ\n",
       0,
       {"MQCONN", "MQOPEN", "MQPUT", "MQCLOSE", "MQCMIT", "MQDISC"},
       kOpened +
           "MQPUT  reason code: 0\n\nMQCLOSE reason code: 0\n\nMQCMIT reason code: 2012\n"
           "\nMQDISC reason code: 0\n" +
           kSuccess},
      {"a failed commit ends the run",
       [] {
         // A backed-out commit (2003) ends the run before the disconnect.
         fake.cmit = {MQCC_FAILED, MQRC_BACKED_OUT};
       },
       "COMMITMQ\n",
       1,
       {"MQCONN", "MQOPEN", "MQPUT", "MQCLOSE", "MQCMIT"},
       kOpened + "MQPUT  reason code: 0\n\nMQCLOSE reason code: 0\n\nMQCMIT  failed, reason: 2003\n" + kFailure},
      {"a failed backout ends the run",
       [] {
         // With ROLLBACKMQ, a failed backout ends the run before the disconnect.
         fake.back = {MQCC_FAILED, MQRC_CONNECTION_BROKEN};
       },
       "ROLLBACKMQ\n",
       1,
       {"MQCONN", "MQOPEN", "MQPUT", "MQCLOSE", "MQBACK"},
       kOpened + "MQPUT  reason code: 0\n\nMQCLOSE reason code: 0\n\nMQBACK failed, reason: 2009\n" + kFailure},
      {"a failed disconnect is only reported",
       [] {
         // A failed disconnect is printed, but the verdict stays success with status 0.
         fake.disc = {MQCC_FAILED, MQRC_CONNECTION_BROKEN};
       },
       "", 0, full,
       kOpened + "MQPUT  reason code: 0\n\nMQCLOSE reason code: 0\n\nMQDISC reason code: 2009\n" + kSuccess},
  };
  for (const Case& c : cases) {
    fake = testing::FakeQueueManager{};
    c.arrange();
    const std::string script = c.options.empty() ? kScript : "OPTIONS\n" + c.options + kScript;
    const testing::RunResult result = RunScript(script);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(fake.calls, c.calls) << c.name;
    const std::size_t from = result.output.find(kPutting);
    ASSERT_NE(from, std::string::npos) << c.name << result.output;
    EXPECT_EQ(result.output.substr(from), kPutting + c.output) << c.name;
  }
}

TEST(SessionOutcomes, RepeatedPutsPassTheDescriptorAsThePreviousPutLeftIt) {
  fake = testing::FakeQueueManager{};
  // DUPLICATE 3 makes three puts of the same descriptor, with the put options set by MQPMOOPTIONS.
  const testing::RunResult result = RunScript("OPTIONS\nDUPLICATE 3\nMQPMOOPTIONS 2048\n" + kScript);
  ASSERT_EQ(result.status, 0) << result.output;
  ASSERT_EQ(fake.putMsgIds.size(), 3u);
  // The first put passes an all-zero MsgId, which the fake fills with 'A' + 1. Later puts pass
  // that 'B' identifier back, and the fake leaves a nonzero MsgId unchanged.
  EXPECT_EQ(fake.putMsgIds[0], std::string(24, '\0'));
  EXPECT_EQ(fake.putMsgIds[1], std::string(24, 'B'));  // filled in by the first put
  EXPECT_EQ(fake.putMsgIds[2], std::string(24, 'B'));
  EXPECT_EQ(fake.putBodies, (std::vector<std::string>{"body", "body", "body"}));
  EXPECT_EQ(fake.putOptions, 2048);
  // The open options the session derived for this run, asserted as they were passed.
  EXPECT_EQ(fake.openOptions, 2064);
}

TEST(SessionOutcomes, TheShownMessageStopsAtTheMessagesEnd) {
  // A message with no zero byte that fills its buffer exactly: the text shown
  // must end with the message, not run on past the buffer.
  fake = testing::FakeQueueManager{};
  // MESSAGELENGTH 3 with the body "abc" makes a message that fills its buffer with no zero byte
  // after it.
  const testing::RunResult result =
      RunScript("OPTIONS\nMESSAGELENGTH 3\nTESTSTART\nMQMD\nSTARTDATA\nabc\nENDDATA\nTESTEND\n");
  ASSERT_EQ(result.status, 0) << result.output;
  // The shown data must end right after "abc", with the put's reason line following at once.
  EXPECT_NE(result.output.find("\nMessage data:\tabc\nMQPUT  reason code: 0\n"), std::string::npos) << result.output;
  EXPECT_EQ(fake.putBodies, (std::vector<std::string>{"abc"}));
}

}  // namespace
}  // namespace vexa
