// The one run context and its reset.
#include "base/run_context.h"

#include "base/end_run.h"

namespace vexa {

RunContext context;

void ResetRunState(int runMode) {
  context = RunContext{};
  run.runMode = runMode;
  if (runMode == kGetMode) settings.Openoptions = kGetOpenOptions;
  AllocateBuffer(settings.bufferCapacity, composition.messageBuffer, runMode);
}

}  // namespace vexa
