// The script grammar: which records each section accepts, the three input
// errors, and how the verdict follows from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/run_context.h"
#include "compose/arena.h"
#include "queue_environment.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::ReadOnly;
using testing::RunScript;

using testing::kFailure;
using testing::kSuccess;
// Unlike the expectations that follow, this one carries no line end of its own.
constexpr const char* kUnknown = "Input file in error -- Unknown Keyword";
constexpr const char* kMqmdMissing = "Input file in error -- MQMD keyword missing or out of order\n";
constexpr const char* kOutOfOrder = "Input file in error -- Keyword (possibly STARTDATA) missing or out of order\n";
constexpr const char* kMismatch = "Number of TESTSTARTs and TESTENDs do not match\n";
// Printed once for each test the grammar completes, so two complete tests expect it twice before
// the verdict.
constexpr const char* kPutting = "\nEnd of message definition... putting to queue...\n";
// What the session prints when it puts an empty message to Q1.
constexpr const char* kEmptyPut =
    "\nQmgrname: \nMQCONN reason code: 0\n\nMQOPEN: Q1\nMQOPEN reason code: 0\niMessagelength 0 \n"
    "Message data:\t\nMQPUT  reason code: 0\n\nMQCLOSE reason code: 0\n\nMQDISC reason code: 0\n";

// One script, the exit status expected from it and its whole expected output.
struct GrammarCase {
  const char* name;
  std::string script;
  int status;
  std::string output;  // everything printed, verdict included
};

TEST(Grammar, ScriptsEndWithTheirVerdict) {
  const std::string test = "TESTSTART\nMQMD\nTESTEND\n";
  // The cases show that keywords match by prefix (TESTSTARTS and TESTENDING count) but are
  // case-sensitive, and that a record must start in the first column to count outside a test.
  const GrammarCase cases[] = {
      {"empty script", "", 0, kSuccess},
      {"comments and blank records only", "# a comment\n\n   \n\t# indented\n# last", 0, kSuccess},
      {"options block without a test", "OPTIONS\n", 0, kSuccess},
      {"indented keyword outside a test is ignored", "  TESTSTART\n\tFOO\n", 0, kSuccess},
      {"one test", test, 0, std::string(kPutting) + kSuccess},
      {"OPTIONS after a comment still opens the block", "# c\nOPTIONS\n" + test, 0, std::string(kPutting) + kSuccess},
      {"MQMD followed by a blank", "TESTSTART\nMQMD   \nTESTEND\n", 0, std::string(kPutting) + kSuccess},
      {"MQMD followed by a tab", "TESTSTART\nMQMD\tx\nTESTEND\n", 0, std::string(kPutting) + kSuccess},
      {"MQMD as the last bytes of the script", "TESTSTART\nMQMD", 1, std::string(kMismatch) + kFailure},
      {"two tests", test + test, 0, std::string(kPutting) + kPutting + kSuccess},
      {"first keyword is not TESTSTART", "FOO\n", 1, std::string(kUnknown) + kFailure},
      {"OPTIONS as the second keyword, between tests", test + "OPTIONS\n", 1,
       std::string(kPutting) + kUnknown + kFailure},
      {"OPTIONS inside a test", "TESTSTART\nMQMD\nOPTIONS\n", 1, std::string(kOutOfOrder) + kFailure},
      {"second TESTEND", test + "TESTEND\n", 1, std::string(kPutting) + kUnknown + kFailure},
      {"MQMD missing", "TESTSTART\nSTARTDATA\n", 1, std::string(kMqmdMissing) + kFailure},
      {"MQMDX is not MQMD", "TESTSTART\nMQMDX\n", 1, std::string(kMqmdMissing) + kFailure},
      {"XMQMD is not MQMD", "TESTSTART\nXMQMD\n", 1, std::string(kMqmdMissing) + kFailure},
      {"a record no step takes", "TESTSTART\nMQMD\nNOSUCH\n", 1, std::string(kOutOfOrder) + kFailure},
      {"TESTSTART without TESTEND", "TESTSTART\nMQMD\n", 1, std::string(kMismatch) + kFailure},
      {"last test left open after a complete one: the complete one is put", test + "TESTSTART\nMQMD\n", 1,
       std::string(kPutting) + kEmptyPut + kMismatch + kFailure},
      {"TESTEND inside a data section is data", "TESTSTART\nMQMD\nSTARTDATA\nTESTEND\n", 1,
       std::string(kMismatch) + kFailure},
      {"data section closed, then TESTEND", "TESTSTART\nMQMD\nSTARTDATA\nTESTEND\nENDDATA\nTESTEND\n", 0,
       std::string(kPutting) + kSuccess},
      {"ENDDATA without STARTDATA", "TESTSTART\nMQMD\nENDDATA\n", 1, std::string(kOutOfOrder) + kFailure},
      {"header keyword after a PCF parameter", "TESTSTART\nMQMD\nMQCFH\nMQCFIN\nMQMDE\n", 1,
       std::string(kOutOfOrder) + kFailure},
      {"PCF parameter without MQCFH", "TESTSTART\nMQMD\nMQCFIN\n", 1, std::string(kOutOfOrder) + kFailure},
      {"headers and data sections after a data section",
       "TESTSTART\nMQMD\nSTARTDATA\nENDDATA\nMQMDE\nSTARTDATA\nENDDATA\nTESTEND\n", 0,
       std::string(kPutting) + kSuccess},
      {"STARTDATA right after a PCF parameter keyword", "TESTSTART\nMQMD\nMQCFH\nMQCFIN\nSTARTDATA\n", 1,
       std::string(kOutOfOrder) + kFailure},
      {"keywords are case-sensitive", "teststart\n", 1, std::string(kUnknown) + kFailure},
      {"TESTSTARTS counts as TESTSTART", "TESTSTARTS\nMQMD\nTESTENDING\n", 0, std::string(kPutting) + kSuccess},
  };
  for (const GrammarCase& c : cases) {
    // `RunScript` reports whether the run ended, its exit status and everything it printed.
    const testing::RunResult result = RunScript(c.script);
    EXPECT_TRUE(result.ended) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
    // When a test is put, the connection and put lines of the session sit between the grammar's
    // lines and the verdict. Only the grammar prefix, a successful put and the closing disconnect
    // plus verdict are checked. For "one test" the prefix is `kPutting` alone.
    if (c.status == 0 && c.output != kSuccess) {
      // A completed test is put: the session's lines stand between the
      // grammar's own lines and the verdict.
      const std::string grammar = c.output.substr(0, c.output.size() - std::string(kSuccess).size());
      EXPECT_EQ(result.output.substr(0, grammar.size()), grammar) << c.name;
      EXPECT_NE(result.output.find("MQPUT  reason code: 0\n"), std::string::npos) << c.name << result.output;
      EXPECT_TRUE(result.output.ends_with(std::string("\nMQDISC reason code: 0\n") + kSuccess)) << c.name;
    } else {
      // Failing and put-free cases are compared whole, including the open-last-test case, whose
      // empty put of Q1 is spelled out in `kEmptyPut`.
      EXPECT_EQ(result.output, c.output) << c.name;
    }
  }
}

// The same script with CR LF record ends must give the same status and byte-for-byte the same
// output, so a trailing carriage return never reaches a keyword match.
TEST(Grammar, ScriptsWithCarriageReturnLineEndsReadLikeLineFeedOnes) {
  const testing::RunResult lf = RunScript("# c\nTESTSTART\nMQMD\nMQMDE\nSTARTDATA\nENDDATA\nTESTEND\n");
  const testing::RunResult crlf = RunScript("# c\r\nTESTSTART\r\nMQMD\r\nMQMDE\r\nSTARTDATA\r\nENDDATA\r\nTESTEND\r\n");
  EXPECT_EQ(lf.status, 0);
  EXPECT_EQ(crlf.status, lf.status);
  EXPECT_EQ(crlf.output, lf.output);
}

TEST(Grammar, AReadErrorPartWayFailsAndPutsNothing) {
  // The script reads as a complete test, then its reading fails: what was
  // read must not go out as if it were the whole script.
  struct Source {
    // The script text and how far the read function has handed it out.
    std::string text = "TESTSTART\nMQMD\nSTARTDATA\npart\nENDDATA\nTESTEND\n";
    std::size_t at = 0;
  } source;
  // Hands out the text in chunks of at most `size` bytes. Once the text is used up it returns -1
  // with errno EIO instead of 0, so the stream reports a read error where end of file would be.
  const cookie_io_functions_t io = {[](void* cookie, char* buffer, std::size_t size) -> ssize_t {
                                      Source& s = *static_cast<Source*>(cookie);
                                      if (s.at == s.text.size()) {
                                        errno = EIO;
                                        return -1;
                                      }
                                      const std::size_t n = std::min(size, s.text.size() - s.at);
                                      std::memcpy(buffer, s.text.data() + s.at, n);
                                      s.at += n;
                                      return static_cast<ssize_t>(n);
                                    },
                                    nullptr, nullptr, nullptr};
  // Empties Q1 first, so the check at the end sees only what this run put.
  testing::TakeMessages();
  testing::FreshRun();
  // Only the name's characters are copied into `run.queueName`; its terminator is not.
  std::memcpy(run.queueName, testing::kTestQueue, std::strlen(testing::kTestQueue));
  run.input = fopencookie(&source, "r", io);
  ASSERT_NE(run.input, nullptr);
  // `Observe` collects what reading and finishing print and how the run ends.
  const testing::RunResult result = testing::Observe([] {
    ReadScript(kPutMode);
    FinishRun(kPutMode);
  });
  // `run.input` is cleared after closing, so no later test reads a closed stream.
  std::fclose(run.input);
  run.input = nullptr;
  EXPECT_EQ(result.status, 1);
  // The verdict names the system's text for EIO, the errno the read function set.
  EXPECT_TRUE(
      result.output.ends_with(std::string("\nThe script could not be read: ") + std::strerror(EIO) + "\n\n" + kFailure))
      << result.output;
  // Although a complete test was read, nothing may reach the queue.
  EXPECT_TRUE(testing::TakeMessages().empty());
}

TEST(Grammar, ALongLineIsOneRecord) {
  // Were the line cut at 4095 characters, its tail would be a record of its
  // own and the test could not begin.
  const std::string script = "TESTSTART" + std::string(5000, 'X') + "\nMQMD\nTESTEND\n";
  const testing::RunResult result = RunScript(script);
  EXPECT_EQ(result.status, 0) << result.output;
}

// Each case reads a script with `ReadOnly`, which leaves the run open so the composition state can
// be inspected.
TEST(Grammar, HeaderKeywordsLayStructuresAndCountLengths) {
  struct Case {
    const char* name;
    const char* script;
    std::int32_t messageLength;
    std::int32_t headerCount;
    bool hasHeaders;
  };
  // MQMDE then MQCIH lay 72 + 180 = 252 bytes as two headers. The PCF case lays 36 + 16 + 20 + 16
  // + 24 = 112 bytes, yet counts one header: only MQCFH counts. A second MQMD counts as a header
  // but adds no length and sets no `hasHeaders`.
  const Case cases[] = {
      {"descriptor only", "TESTSTART\nMQMD\n", 0, 0, false},
      {"MQMDE then MQCIH", "TESTSTART\nMQMD\nMQMDE\nMQCIH\n", 72 + 180, 2, true},
      {"MQDLH then MQRFH2", "TESTSTART\nMQMD\nMQDLH\nMQRFH2\n", 172 + 36, 2, true},
      {"an MQMD in the body does not count", "TESTSTART\nMQMD\nMQMD\n", 0, 1, false},
      {"MQRFH2 is not taken for MQRFH", "TESTSTART\nMQMD\nMQRFH\nMQRFH2\n", 32 + 36, 2, true},
      {"PCF header and parameters", "TESTSTART\nMQMD\nMQCFH\nMQCFIN\nMQCFST\nMQCFIL\nMQCFSL\n", 36 + 16 + 20 + 16 + 24,
       1, true},
      {"a header keyword inside a data section", "TESTSTART\nMQMD\nSTARTDATA\nMQMDE\n", 72, 1, true},
  };
  for (const Case& c : cases) {
    const testing::RunResult result = ReadOnly(c.script);
    EXPECT_FALSE(result.ended) << c.name << ": " << result.output;
    EXPECT_EQ(composition.messageLength, c.messageLength) << c.name;
    EXPECT_EQ(run.headerCount, c.headerCount) << c.name;
    EXPECT_EQ(composition.hasHeaders, c.hasHeaders) << c.name;
  }
}

TEST(Grammar, AHeaderInsideADataSectionKeepsTheSectionOpen) {
  const testing::RunResult result = ReadOnly("TESTSTART\nMQMD\nSTARTDATA\nMQMDE\n");
  ASSERT_FALSE(result.ended);
  // The header keyword lays its structure at offset 0 without closing the data section it appeared
  // in.
  EXPECT_TRUE(flags.inDataSection);
  EXPECT_TRUE(flags.In(StructureKind::MQMDE));
  EXPECT_EQ(composition.current[Index(StructureKind::MQMDE)], 0);
}

TEST(Grammar, AnMQMDInTheBodyBecomesTheCurrentDescriptor) {
  const testing::RunResult result = ReadOnly("TESTSTART\nMQMD\nMQMDE\nMQMD\n");
  ASSERT_FALSE(result.ended);
  // The new descriptor sits right behind the 72-byte MQMDE, and `CurrentMQMD` points at that
  // offset in the message buffer.
  EXPECT_EQ(composition.currentMQMD, 72);
  EXPECT_EQ(CurrentMQMD(), composition.messageBuffer.get() + 72);
  EXPECT_TRUE(flags.In(StructureKind::MQMD));
}

// Records are passed straight to `DispatchRecord`; each is echoed after "\nRecord read:\t" with
// its own line end kept, comments and blank records included.
TEST(Grammar, EveryRecordIsEchoedAtLevelOne) {
  testing::FreshRun();
  run.debugLevel = 1;
  const testing::RunResult result = testing::Observe([] {
    DispatchRecord("# note\n", kPutMode);
    DispatchRecord("TESTSTART\n", kPutMode);
    DispatchRecord("\n", kPutMode);
  });
  EXPECT_EQ(result.output, "\nRecord read:\t# note\n\nRecord read:\tTESTSTART\n\nRecord read:\t\n");
  // Reset so later tests in the same process run without echoes.
  run.debugLevel = 0;
}

}  // namespace
}  // namespace vexa
