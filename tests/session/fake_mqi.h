// A scripted stand-in for the queue manager: the eight calls answer what a
// test tells them to and record what they were given.
#pragma once

#include <vexamq/mqi.h>

#include <string>
#include <vector>

namespace vexa::testing {

struct Answer {
  MQLONG compCode = MQCC_OK;
  MQLONG reason = MQRC_NONE;
};

// What one MQGET answers: the completion and reason codes, the message's
// bytes (as many as the buffer holds are copied) and the data length it
// reports (the body's length when negative).
struct GetAnswer {
  MQLONG compCode = MQCC_OK;
  MQLONG reason = MQRC_NONE;
  std::string body;
  MQLONG dataLength = -1;
};

struct FakeQueueManager {
  Answer conn, open, close, cmit, back, disc;
  Answer put;                          // the answer of the put numbered failingPut (from 1)
  int failingPut = 0;                  // 0: every put succeeds
  std::string openedName;              // written into ObjectName by MQOPEN when not empty
  std::vector<std::string> calls;      // "MQCONN", "MQOPEN", ... in order
  std::vector<std::string> putBodies;  // the bytes of each put
  std::vector<std::string> putMsgIds;  // the MsgId each put was given
  MQLONG openOptions = -1;
  MQLONG putOptions = -1;
  std::vector<GetAnswer> gets;           // answers of successive gets; past the end, 2033
  std::vector<MQLONG> getBufferLengths;  // the buffer length each get was given
  MQLONG getOptions = -1;
  MQLONG getWaitInterval = -1;
};

// The fake's state; tests reset it with `fake = FakeQueueManager{}`.
extern FakeQueueManager fake;

}  // namespace vexa::testing
