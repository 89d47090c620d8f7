// The queue session: the calls the program makes to the queue manager after
// the whole script has been read.
#pragma once

#include <cstdint>
#include <memory>

#include <vexamq/mqi.h>

namespace vexa {

struct QueueSession {
  MQOD od{};                                     // the queue as opened
  MQHCONN hconn = MQHC_UNUSABLE_HCONN;           // connection handle
  MQHOBJ hobj = MQHO_UNUSABLE_HOBJ;              // object handle
  MQLONG compCode = MQCC_OK;                     // completion code of the last call
  MQLONG reason = MQRC_NONE;                     // reason code of the last call
  std::unique_ptr<std::uint8_t[]> messageCopy;   // what MQPUT sends
  std::unique_ptr<std::uint8_t[]> receiveBuffer; // what MQGET fills (get mode)
};

extern QueueSession session;

// Puts (or, in get mode, gets and compares) the composed message once.
void RunSession(int runMode);

}  // namespace vexa
