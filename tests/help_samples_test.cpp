// The sample runs inside the help's DEBUGLEVEL entry are what the program
// really prints: each sample's lines appear, in order, in the output of the
// same script run at that level.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "process_util.h"
#include "run/help_text.h"

namespace vexa {
namespace {

using testing::BinaryPath;
using testing::RunProgram;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The sample lines that follow the level's heading in the help text.
std::vector<std::string> SampleLines(int level) {
  const std::string heading = "\t" + std::to_string(level) + "\t";
  std::vector<std::string> sample;
  bool inside = false;
  for (const std::string& line : Lines(kHelpText)) {
    if (line.starts_with(heading)) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (line.starts_with("\t\tExample\tTime:")) continue;  // the time stamp differs from run to run
    if (!line.starts_with("\t\t\t")) break;
    sample.push_back(line.substr(3));
  }
  return sample;
}

TEST(HelpSamples, EverySampleLineIsPrintedInOrder) {
  ASSERT_EQ(RunProgram(BinaryPath("vexaqm"), {"create", "QM1"}).status, 0);
  ASSERT_EQ(RunProgram(BinaryPath("vexaqm"), {"define", "QM1", "QUEUE1"}).status, 0);
  for (int level : {0, 1, 2}) {
    const std::vector<std::string> sample = SampleLines(level);
    ASSERT_GE(sample.size(), 3u) << level;
    const std::string script = ::testing::TempDir() + "test.txt";
    std::ofstream(script) << "OPTIONS\nDEBUGLEVEL " << level
                          << "\nTESTSTART\nMQMD\nFORMAT MQSTR\nSTARTDATA\nHELLO WORLD\nENDDATA\nTESTEND\n";
    // The script is named as the sample names it: run from its folder.
    const testing::ProcessResult run = RunProgram(
        "/bin/sh", {"-c", "cd " + ::testing::TempDir() + " && " + BinaryPath("vexaput") + " QUEUE1 QM1 test.txt"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> printed = Lines(run.output);
    std::size_t at = 0;
    for (const std::string& expected : sample) {
      while (at < printed.size() && printed[at] != expected) ++at;
      EXPECT_LT(at, printed.size()) << "level " << level << ": \"" << expected << "\" not printed in order\n"
                                    << run.output;
      if (at == printed.size()) break;
      ++at;
    }
  }
}

}  // namespace
}  // namespace vexa
