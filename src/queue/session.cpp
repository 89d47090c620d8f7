// The put session: every call to the queue manager that a run makes, in
// order, with the lines it prints and the outcomes that end the run.
#include "queue/session.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/end_run.h"
#include "base/output.h"
#include "base/run_context.h"
#include "queue/get_session.h"

namespace vexa {

namespace {

// A fixed-width name as text: up to its first zero byte, at most its width.
int NameLength(const char* name, int width) {
  const void* zero = std::memchr(name, '\0', static_cast<std::size_t>(width));
  return zero == nullptr ? width : static_cast<int>(static_cast<const char*>(zero) - name);
}

bool Failed() { return session.compCode != MQCC_OK; }

}  // namespace

void RunSession() {
  const int result = run.runMode == kPutMode ? RunPutSession() : RunGetSession();
  if (result == 1) {
    MQBACK(session.hconn, &session.compCode, &session.reason);
    Print(Level::Below2, "\nMQBACK return code: %d\n", session.reason);
  }
  MQDISC(&session.hconn, &session.compCode, &session.reason);
  Print(Level::Below2, "\nMQDISC reason code: %d\n", session.reason);
}

int RunPutSession() {
  if (ConnectQueueManager() == 1) EndRun(run.exitCode, run.runMode);
  if (OpenQueue() == 1) EndRun(run.exitCode, run.runMode);
  SettleMessageLength();
  AllocateMessageCopy();
  CopyMessage();
  PutMessages();
  CloseQueue();
  EndUnitOfWork();
  return 0;
}

std::int32_t ConnectQueueManager() {
  MQCONN(run.queueManagerName, &session.hconn, &session.compCode, &session.reason);
  Print(Level::Below2, "\nQmgrname: %.*s\n", NameLength(run.queueManagerName, kNameLength), run.queueManagerName);
  if (Failed() && session.reason != MQRC_ALREADY_CONNECTED) {
    Print(Level::Below2, "MQCONN failed, reason: %d\n", session.reason);
    run.exitCode = 1;
    return 1;
  }
  Print(Level::Below2, "MQCONN reason code: %d\n", session.reason);
  std::memcpy(session.od.ObjectName, run.queueName, sizeof session.od.ObjectName);
  std::memcpy(session.od.ObjectQMgrName, run.queueManagerName, sizeof session.od.ObjectQMgrName);
  return run.exitCode;
}

std::int32_t OpenQueue() {
  MQOPEN(session.hconn, &session.od, settings.Openoptions, &session.hobj, &session.compCode, &session.reason);
  if (Failed()) {
    Print(Level::Below2, "\nMQOPEN failed, reason: %d\n", session.reason);
    run.exitCode = 1;
    return run.exitCode;
  }
  char opened[MQ_Q_NAME_LENGTH + 1] = {};
  std::memcpy(opened, session.od.ObjectName, MQ_Q_NAME_LENGTH);
  Print(Level::Below2, "\nMQOPEN: %s\n", opened);
  Print(Level::Below2, "MQOPEN reason code: %d\n", session.reason);
  return run.exitCode;
}

void SettleMessageLength() {
  if (composition.messageLength == 0) {
    if (run.headerCount > 0) composition.messageLength = composition.structureLength;
    Print(Level::Below2, "iMessagelength %d \n", composition.messageLength);
  }
  // The put sends the bytes from the buffer's start, so it must never send more
  // than were composed there: up to writePosition, or the whole buffer that
  // MESSAGELENGTH made and zero-filled. A count that says more (the bytes of a
  // data line dropped by a fixed section, for instance) is refused.
  const std::int64_t composed = composition.fixedLength ? settings.bufferCapacity : composition.writePosition;
  if (composition.messageLength > composed) {
    FailRun(run.runMode, Level::Below2, "\nBuffer Space has been exceeded. Increase MESSAGELENGTH");
  }
}

void AllocateMessageCopy() {
  // In put mode nothing writes to the message buffer once the session has
  // begun, so the put sends the composed bytes from where they were composed:
  // a message of up to 100 MiB is then held once, not twice. Get mode compares
  // against a copy and receives into a buffer of its own.
  if (run.runMode == kPutMode) return;
  // One byte at least, so an empty message still has an address.
  const std::size_t size = static_cast<std::size_t>(composition.messageLength > 0 ? composition.messageLength : 1);
  session.messageCopy.reset(new (std::nothrow) std::uint8_t[size]);
  session.receiveBuffer.reset(new (std::nothrow) std::uint8_t[size]);
  session.receiveLength = session.receiveBuffer != nullptr ? composition.messageLength : 0;
}

void CopyMessage() {
  const int runMode = run.runMode;
  const std::size_t length = static_cast<std::size_t>(composition.messageLength);
  if (runMode == kPutMode) {
    session.messageCopy = std::move(composition.messageBuffer);
  }
  // Get mode needs both of its buffers: without the receive buffer there is
  // nothing to get into, and the comparison would read a copy never made.
  if (session.messageCopy == nullptr || (runMode != kPutMode && session.receiveBuffer == nullptr)) {
    FailRun(runMode, Level::Below2, "Storage allocation for the message buffer failed:\t");
  }
  if (runMode != kPutMode) {
    std::memcpy(session.messageCopy.get(), composition.messageBuffer.get(), length);
    Print(Level::Below2, "Message data:\t");
    return;
  }
  // Shown as text: up to the first zero byte, at most 600 characters, and
  // never past the message itself.
  const std::size_t shown = length < 600 ? length : 600;
  const void* zero = std::memchr(session.messageCopy.get(), '\0', shown);
  const std::size_t text =
      zero == nullptr ? shown
                      : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - session.messageCopy.get());
  Print(Level::Below2, "Message data:\t");
  PrintBytes(Level::Below2, session.messageCopy.get(), text);
  Print(Level::Below2, "\n");
}

void PutMessages() {
  for (std::int32_t i = 0; i < run.duplicateCount; ++i) {
    MQPUT(session.hconn, session.hobj, &run.putDescriptor, &settings.pmo, composition.messageLength,
          session.messageCopy.get(), &session.compCode, &session.reason);
    if (Failed()) {
      FailRun(run.runMode, Level::Below2, "\nMQPUT failed, reason: %d\n", session.reason);
    }
    Print(Level::Below2, "MQPUT  reason code: %d\n", session.reason);
  }
}

std::int32_t CloseQueue() {
  MQCLOSE(session.hconn, &session.hobj, settings.closeOptions, &session.compCode, &session.reason);
  if (Failed()) {
    const bool incomplete = session.reason == MQRC_INCOMPLETE_GROUP || session.reason == MQRC_INCOMPLETE_MSG;
    if (incomplete && run.runMode == kPutMode) {
      Print(Level::Below2, "\nMQCLOSE warning, reason: %d - continue processing\n", session.reason);
    } else {
      Print(Level::Below2, "\nMQCLOSE failed, reason: %d\n", session.reason);
      if (run.runMode == kPutMode) FailRun(run.runMode);
      run.exitCode = 1;
    }
  }
  Print(Level::Below2, "\nMQCLOSE reason code: %d\n", session.reason);
  return run.exitCode;
}

namespace {

// Ends the unit of work with `call` (MQCMIT or MQBACK). Failure is a
// completion code other than 0 with a reason other than 2012 (no unit of work
// is possible here), and ends the run.
void EndUnitOfWorkWith(void (*call)(MQHCONN, PMQLONG, PMQLONG), const char* failed, const char* done) {
  call(session.hconn, &session.compCode, &session.reason);
  if (Failed() && session.reason != MQRC_ENVIRONMENT_ERROR) {
    FailRun(run.runMode, Level::Below2, failed, session.reason);
  }
  Print(Level::Below2, done, session.reason);
}

}  // namespace

std::int32_t EndUnitOfWork() {
  if (settings.commitMQ) {
    EndUnitOfWorkWith(MQCMIT, "\nMQCMIT  failed, reason: %d\n", "\nMQCMIT reason code: %d\n");
  } else if (settings.rollbackMQ) {
    EndUnitOfWorkWith(MQBACK, "\nMQBACK failed, reason: %d\n", "\nMQBACK reason code: %d\n");
  }
  return run.exitCode;
}

}  // namespace vexa
