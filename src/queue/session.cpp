// The put session.
#include "queue/session.h"

namespace vexa {

QueueSession session;

void RunSession(int) {}

}  // namespace vexa
