// Placeholder for the queue manager library: every call fails until the
// embedded store exists.
#include <vexamq/mqi.h>

#define VEXAMQ_EXPORT __attribute__((visibility("default")))

namespace {
void Unavailable(PMQLONG cc, PMQLONG rc) {
  if (cc) *cc = MQCC_FAILED;
  if (rc) *rc = MQRC_Q_MGR_NOT_AVAILABLE;
}
}  // namespace

extern "C" {
VEXAMQ_EXPORT void MQCONN(PMQCHAR, PMQHCONN, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
VEXAMQ_EXPORT void MQDISC(PMQHCONN, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
VEXAMQ_EXPORT void MQOPEN(MQHCONN, PMQVOID, MQLONG, PMQHOBJ, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
VEXAMQ_EXPORT void MQCLOSE(MQHCONN, PMQHOBJ, MQLONG, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
VEXAMQ_EXPORT void MQPUT(MQHCONN, MQHOBJ, PMQVOID, PMQVOID, MQLONG, PMQVOID, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
VEXAMQ_EXPORT void MQGET(MQHCONN, MQHOBJ, PMQVOID, PMQVOID, MQLONG, PMQVOID, PMQLONG, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
VEXAMQ_EXPORT void MQCMIT(MQHCONN, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
VEXAMQ_EXPORT void MQBACK(MQHCONN, PMQLONG cc, PMQLONG rc) { Unavailable(cc, rc); }
}
