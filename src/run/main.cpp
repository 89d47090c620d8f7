// vexaput: composes the message a test script describes and puts it to a queue.
// Built a second time as vexaget, the same program gets a message from the
// queue and compares it with the script's message (SelectRunMode).
#include "base/run_context.h"
#include "run/entry.h"
#include "run/reader.h"

int main(int argc, char** argv) {
  using namespace vexa;
  int runMode = kPutMode;
  PrintTimeStamp();
  runMode = SelectRunMode(argv, runMode);
  StartRun(argc, argv, runMode);
  TakeArguments(argc, argv, runMode);
  OpenScript(argc, argv, runMode);
  ReadScript(runMode);
  FinishRun(runMode);
}
