// Whole runs of the vexaput executable on scripts that a careless or hostile
// user may write: each ends with a clear verdict, and a refused run puts
// nothing on the queue.
#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <chrono>
#include <cstddef>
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

constexpr const char* kBufferExceeded = "\nBuffer Space has been exceeded. Increase MESSAGELENGTH";
constexpr std::chrono::seconds kRunLimit{60};

std::string TempPath(const std::string& name) { return ::testing::TempDir() + name; }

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

}  // namespace
}  // namespace vexa
