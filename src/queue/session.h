// The queue session: the calls the program makes to the queue manager after
// the whole script has been read. In put mode it connects, opens the queue,
// puts the composed message duplicateCount times, closes the queue, ends the
// unit of work as the options ask and disconnects; any failure before the
// disconnect ends the run at once. In get-and-compare mode the get session
// (queue/get_session.h) takes the put's place between the shared steps.
// The session reads the run mode from the run state (run.runMode) only.
#pragma once

#include <vexamq/mqi.h>

#include <cstdint>
#include <memory>

#include "base/run_context.h"

namespace vexa {

// The whole session, once, in the run's mode; after a get session that
// returned 1, MQBACK; then MQDISC.
void RunSession();
// Connect, open, settle, copy, put, close, end the unit of work. Returns 0;
// every failure inside it ends the run.
int RunPutSession();
// MQCONN to run.queueManagerName. Returns exitCode (1 after a failure).
std::int32_t ConnectQueueManager();
// MQOPEN of the queue with settings.Openoptions. Returns exitCode.
std::int32_t OpenQueue();
// A zero messageLength becomes structureLength when a header was recognised.
// A length past what was composed in the buffer ends the run with the buffer
// message: nothing is put.
void SettleMessageLength();
// In get mode, obtains the message copy and the receive buffer; in put mode
// the composed buffer serves as the copy.
void AllocateMessageCopy();
// Makes the composed message the message copy (put mode: the buffer itself
// passes to the session; get mode: its bytes are copied) and shows it. A
// buffer that was not obtained ends the run as a failure.
void CopyMessage();
// MQPUT duplicateCount times; the first failure ends the run.
void PutMessages();
// MQCLOSE. Returns exitCode.
std::int32_t CloseQueue();
// MQCMIT when COMMITMQ is on, else MQBACK when ROLLBACKMQ is on. Returns exitCode.
std::int32_t EndUnitOfWork();

}  // namespace vexa
