// Every script in examples/ runs as a tester would run it, from the project's
// folder, and puts what it describes.
#include <gtest/gtest.h>
#include <vexamq/mqi.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_util.h"
#include "queue_environment.h"
#include "run_fixture.h"

namespace vexa {
namespace {

using testing::TakeMessages;

// The example put scripts: the files of examples/ that describe a test
// (others there are data that a script includes, or programs). An
// expectation (*_expect.txt) is for vexaget, and its own test runs it after
// its pair.
std::vector<std::string> ExampleScripts() {
  std::vector<std::string> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VEXA_SOURCE_DIR) + "/examples")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".txt") || name.ends_with("_expect.txt")) continue;
    std::ifstream file(entry.path());
    std::string line;
    bool test = false;
    while (!test && std::getline(file, line)) test = line.starts_with("TESTSTART");
    if (test) scripts.push_back(name);
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

testing::ProcessResult RunExample(const std::string& script) {
  const std::string command = "cd '" + std::string(VEXA_SOURCE_DIR) + "' && exec '" + testing::BinaryPath("vexaput") +
                              "' " + testing::kTestQueue + " " + testing::kTestQueueManager + " examples/" + script;
  return testing::RunProgramWithin(std::chrono::seconds(60), "/bin/sh", {"-c", command});
}

TEST(Examples, EveryScriptPutsItsMessage) {
  TakeMessages();
  const std::vector<std::string> scripts = ExampleScripts();
  EXPECT_GE(scripts.size(), 6u);
  for (const std::string& script : scripts) {
    const testing::ProcessResult result = RunExample(script);
    EXPECT_EQ(result.status, 0) << script << ":\n" << result.output;
    EXPECT_TRUE(result.output.ends_with(testing::kSuccess)) << script << ":\n" << result.output;
    EXPECT_EQ(TakeMessages().size(), 1u) << script;
  }
}

TEST(Examples, TheHeaderChainsLeadWithTheirHeaders) {
  struct Case {
    const char* script;
    const char* format;  // of the descriptor
    std::string body;    // how the body begins
    std::string data;    // how it ends
    std::size_t headerSize;
  };
  const Case cases[] = {
      {"dead_letter.txt", "MQDEAD  ", "DLH ", "order 4711: 3 x part 0815", sizeof(MQDLH)},
      {"bridge_request.txt", "MQCICS  ", "CIH ", "ORDPROG customer=1234;item=0815;quantity=3", sizeof(MQCIH)},
  };
  TakeMessages();
  for (const Case& c : cases) {
    const testing::ProcessResult result = RunExample(c.script);
    ASSERT_EQ(result.status, 0) << c.script << ":\n" << result.output;
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u) << c.script;
    EXPECT_EQ(messages[0].mqmd.substr(offsetof(MQMD, Format), 8), c.format) << c.script;
    EXPECT_TRUE(messages[0].body.starts_with(c.body)) << c.script;
    EXPECT_EQ(messages[0].body.substr(c.headerSize), c.data) << c.script;
  }
}

}  // namespace
}  // namespace vexa
