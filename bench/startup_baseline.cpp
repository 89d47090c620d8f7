// Start-up baseline: a C++ program that links the same libraries as vexaput
// and does nothing, so that vexaput's start-up cost can be compared with the
// bare cost of starting a process with those libraries loaded.
#include <vexamq/mqi.h>

#include "base/output.h"

int main(int argc, char**) {
  // Never taken; the references keep the libraries linked.
  if (argc > 1000) {
    MQLONG cc = 0;
    MQLONG rc = 0;
    MQHCONN hconn = 0;
    MQCONN(nullptr, &hconn, &cc, &rc);
    vexa::FlushOutput();
  }
  return 0;
}
