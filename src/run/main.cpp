// vexaput: composes the message a test script describes and puts it to a queue.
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
