// The printing layer's debug-level rules.
#include "base/output.h"

#include <gtest/gtest.h>

#include "base/run_context.h"

namespace vexa {
namespace {

// Below2 prints at any level under 2, negatives included; Only1 prints only at level 1. For
// example, -3 and 0 give "AB", 1 gives "ABC", and 2 or 7 give nothing.
TEST(Output, LevelsFollowDebugLevel) {
  struct Case {
    int debugLevel;
    const char* expected;
  };
  const Case cases[] = {{-3, "AB"}, {0, "AB"}, {1, "ABC"}, {2, ""}, {7, ""}};
  for (const Case& c : cases) {
    run.debugLevel = c.debugLevel;
    std::string out;
    {
      OutputCapture capture(out);
      Print(Level::Below2, "A");
      PrintBytes(Level::Below2, "B", 1);
      Print(Level::Only1, "%c", 'C');
    }
    EXPECT_EQ(out, c.expected) << "debugLevel " << c.debugLevel;
  }
  // Restores the shared debug level so later tests start from 0.
  run.debugLevel = 0;
}

// Always prints even at level 5, and a 2000-character formatted line comes out whole.
TEST(Output, AlwaysPrintsAtEveryLevelAndLongLinesSurvive) {
  run.debugLevel = 5;
  std::string out;
  std::string longText(2000, 'x');
  {
    OutputCapture capture(out);
    Print(Level::Always, "%s|%d", longText.c_str(), 42);
  }
  EXPECT_EQ(out, longText + "|42");
  run.debugLevel = 0;
}

}  // namespace
}  // namespace vexa
