// The queue session's record: the queue as opened, the handles and the last
// call's codes, and the buffers that the put sends and a get fills.
#pragma once

#include <vexamq/mqi.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace vexa {

// The object descriptor before the queue is opened.
inline MQOD DefaultObjectDescriptor() {
  MQOD od = {MQOD_DEFAULT};
  std::memcpy(od.DynamicQName, "DYN.DYNM06.*", 12);
  return od;
}

struct QueueSession {
  MQOD od = DefaultObjectDescriptor();            // the queue as opened
  MQHCONN hconn = MQHC_UNUSABLE_HCONN;            // connection handle
  MQHOBJ hobj = MQHO_UNUSABLE_HOBJ;               // object handle
  MQLONG compCode = MQCC_OK;                      // completion code of the last call
  MQLONG reason = MQRC_NONE;                      // reason code of the last call
  std::unique_ptr<std::uint8_t[]> messageCopy;    // what MQPUT sends: in put mode the composed buffer itself
  std::unique_ptr<std::uint8_t[]> receiveBuffer;  // what MQGET fills (get mode)
  // Get mode only:
  std::int32_t receiveLength = 0;   // bytes the receive buffer holds
  std::int32_t expectedLength = 0;  // the composed message's length
  MQLONG gotLength = 0;             // data length of the last get: the message's full length
  bool retry = false;               // a truncated get asks to be repeated with a larger buffer
};

}  // namespace vexa
