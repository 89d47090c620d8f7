// Run control: start-up, the command line, the help text, the run's buffers
// and what follows the last record.
#pragma once

#include "base/end_run.h"

namespace vexa {

void PrintTimeStamp();
// The same program is built twice: started as "vexaget" (any folder) it runs
// in get-and-compare mode, under any other name in put mode.
int SelectRunMode(char** argv, int runMode);
// Help check, banner, buffers, ResetRunState. argc counts the program name.
void StartRun(int argc, char** argv, int runMode);
// Queue name, queue manager name and duplicate count from the command line.
void TakeArguments(int argc, char** argv, int runMode);
// Opens the script named by the third argument, else uses standard input.
void OpenScript(int argc, char** argv, int runMode);
// After the last record: the session, the TESTSTART/TESTEND balance, the verdict.
[[noreturn]] void FinishRun(int runMode);
void ShowHelp();
void ShowComparisonResult();

}  // namespace vexa
