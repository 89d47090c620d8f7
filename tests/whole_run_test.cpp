// Whole runs of the vexaput executable on scripts that a careless or hostile
// user may write: each ends with a clear verdict, and a refused run puts
// nothing on the queue.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vexamq/mqi.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "process_util.h"
#include "queue_environment.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::kFailure;
using testing::kSuccess;
using testing::TakeMessages;

// Tail of the output when composed data passes the message buffer; tests append the failure
// verdict to it.
constexpr const char* kBufferExceeded = "\nBuffer Space has been exceeded. Increase MESSAGELENGTH";
// Time allowed for each vexaput run.
constexpr std::chrono::seconds kRunLimit{60};

std::string TempPath(const std::string& name) { return ::testing::TempDir() + name; }

// The temporary stream closes at the end of its statement, so the file is complete when the path
// is returned.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override { TakeMessages(); }  // every test starts with an empty queue

  // Runs vexaput on `args` (queue Q1 of the test queue manager comes first).
  static testing::ProcessResult Run(const std::vector<std::string>& args,
                                    const std::optional<std::string>& input = std::string()) {
    std::vector<std::string> all = {testing::kTestQueue, testing::kTestQueueManager};
    all.insert(all.end(), args.begin(), args.end());
    // An empty input string gives vexaput an empty standard input, while std::nullopt leaves it
    // closed, which AScriptThatCannotBeReadFails relies on.
    return testing::RunProgramWithin(kRunLimit, testing::BinaryPath("vexaput"), all, input);
  }

  // Writes `script` to a file of that name and runs vexaput on it.
  static testing::ProcessResult RunScriptFile(const std::string& name, const std::string& script) {
    return Run({WriteFile(name, script)});
  }
};

TEST_F(WholeRun, TheSettledLengthNeverPassesWhatWasComposed) {
  // A descriptor laid in the body, then a fixed empty data section whose line
  // is decoded and dropped: the length would be settled to the dropped bytes.
  const std::string script = "TESTSTART\nMQMD\nMQMD\nSTARTDATA 0\n" + std::string(33000, 'A') + "\nENDDATA\nTESTEND\n";
  const testing::ProcessResult result = RunScriptFile("settle_past_buffer.txt", script);
  EXPECT_EQ(result.status, 1);
  // The reported length is the 33,000 bytes of the dropped line, past the 32,768-byte buffer. The
  // run must end with the buffer message and put nothing.
  EXPECT_TRUE(result.output.ends_with(std::string("iMessagelength 33000 \n") + kBufferExceeded + kFailure))
      << result.output;
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(WholeRun, HexFieldValuesLeaveTheLengthOfADescriptorInTheBody) {
  // 55 message identifiers of 600 bytes each: the descriptor in the body is
  // still 364 bytes, and it is what goes out.
  std::string script = "OPTIONS\nDELIMITER ++\nTESTSTART\nMQMD\nMQMD\n";
  std::string hex;
  for (int i = 0; i < 600; ++i) hex += "41";
  // Each value is 1,200 hex digits decoding to 600 'A' bytes, so the script carries more than
  // 66,000 characters. Only the descriptor's 24-byte message identifier receives them, so the body
  // stays the size of an MQMD.
  for (int i = 0; i < 55; ++i) script += "MSGID ++" + hex + "++\n";
  script += "TESTEND\n";
  const testing::ProcessResult result = RunScriptFile("hex_fields.txt", script);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("iMessagelength 364 \n"), std::string::npos) << result.output;
  EXPECT_TRUE(result.output.ends_with(kSuccess));
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].body.size(), sizeof(MQMD));
  EXPECT_EQ(messages[0].body.substr(0, 4), "MD  ");
  EXPECT_EQ(messages[0].body.substr(offsetof(MQMD, MsgId), 24), std::string(24, 'A'));
}

TEST_F(WholeRun, IncludedFilesAreRegularFilesWithNoMoreDataThanTheBufferTakes) {
  const std::string fifo = TempPath("include.fifo");
  // Removes a FIFO left by an earlier run, since mkfifo fails if the path already exists.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 40,001 bytes in a single file, past the 32,768-byte buffer.
  const std::string big = WriteFile("include_big.txt", std::string(40000, 'x') + "\n");
  const std::string part = WriteFile("include_part.txt", std::string(1000, 'y') + "\n");
  std::string parts;
  // Forty references to a 1,001-byte file add up to 40,040 bytes, so only the sum of the included
  // files passes the buffer.
  for (int i = 0; i < 40; ++i) parts += "==" + part + "==\n";
  const std::string many = WriteFile("include_many.txt", parts);
  const std::string dir = ::testing::TempDir();
  struct Case {
    const char* name;
    std::string startData;  // the STARTDATA record
    std::string file;
    std::string ending;  // of the output, before the verdict
  };
  // Builds the expected output tail, naming the file and the reason it was refused.
  const auto File = [](const std::string& path, const char* reason) {
    return "\nThe file, " + path + ", " + reason + "\n\n";
  };
  const char* tooMuch = "holds more data than the message buffer can take (32768 bytes)";
  // A directory is refused as unreadable rather than as not regular. Data past the buffer is
  // refused by file for a fixed section, but with the general buffer message for general data.
  const Case cases[] = {
      {"a FIFO without a writer", "STARTDATA", fifo, File(fifo, "is not a regular file")},
      {"an endless device", "STARTDATA", "/dev/zero", File("/dev/zero", "is not a regular file")},
      {"a directory", "STARTDATA", dir, File(dir, "could not be read")},
      {"more data than the buffer, into a fixed section", "STARTDATA 8", big, File(big, tooMuch)},
      {"more data than the buffer, from the files it includes", "STARTDATA 8", many, File(many, tooMuch)},
      {"more data than the buffer, into general data", "STARTDATA", big, kBufferExceeded},
  };
  for (const Case& c : cases) {
    const testing::ProcessResult result =
        RunScriptFile("include_refused.txt", "OPTIONS\nFILEDELIMITER ==\nTESTSTART\nMQMD\n" + c.startData +
                                                 "\n==" + c.file + "==\nENDDATA\nTESTEND\n");
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_TRUE(result.output.ends_with(c.ending + kFailure)) << c.name << ":\n" << result.output;
    EXPECT_TRUE(TakeMessages().empty()) << c.name;
  }
  // Removes the FIFO so later runs and other tests do not find it.
  std::remove(fifo.c_str());
}

TEST_F(WholeRun, AnIncludedFileLargerThanTheBufferWhoseDataFitIsTakenIn) {
  // 625 lines of 32 bytes in hexadecimal: 43,125 characters for 20,000 bytes.
  std::string lines;
  std::string expected;
  for (int line = 0; line < 625; ++line) {
    lines += "++";
    for (int i = 0; i < 32; ++i) {
      const int byte = (line + i) % 256;
      const char digits[] = "0123456789ABCDEF";
      lines += digits[byte / 16];
      lines += digits[byte % 16];
      expected += static_cast<char>(byte);
    }
    lines += "++\n";
  }
  // Makes sure the included file itself is larger than the buffer, so the run shows that the
  // decoded 20,000 bytes are what must fit.
  ASSERT_GT(lines.size(), 32768u);
  const std::string hex = WriteFile("include_hex.txt", lines);
  const testing::ProcessResult result = RunScriptFile(
      "include_hex_script.txt",
      "OPTIONS\nDELIMITER ++\nFILEDELIMITER ==\nTESTSTART\nMQMD\nSTARTDATA\n==" + hex + "==\nENDDATA\nTESTEND\n");
  EXPECT_EQ(result.status, 0) << result.output;
  const auto messages = TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].body, expected);
}

TEST_F(WholeRun, AnUnclosedFileReferenceIsRefused) {
  const testing::ProcessResult result =
      RunScriptFile("unclosed_reference.txt",
                    "OPTIONS\nFILEDELIMITER ==\nTESTSTART\nMQMD\nSTARTDATA\n==t/noclose\nENDDATA\nTESTEND\n");
  // A file reference missing its closing delimiter must fail the run and put nothing.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with(
      std::string("\nThe file reference, t/noclose, is not closed by a file delimiter\n\n") + kFailure))
      << result.output;
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(WholeRun, AScriptThatCannotBeReadFails) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> input;  // none: standard input closed
    std::string cause;
  };
  // With no script argument, vexaput reads the script from standard input, so closing it makes the
  // read fail. Each cause is the system's error text for that failure.
  const Case cases[] = {
      {"a directory named as the script", {::testing::TempDir()}, std::string(), "Is a directory"},
      {"standard input closed", {}, std::nullopt, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    const testing::ProcessResult result = Run(c.args, c.input);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_TRUE(result.output.ends_with("\nThe script could not be read: " + c.cause + "\n\n" + kFailure))
        << c.name << ":\n"
        << result.output;
  }
}

}  // namespace
}  // namespace vexa
