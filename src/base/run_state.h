// The run state: the run-wide record that every part of the program reads.
// One run of the program composes and puts one message.
#pragma once

#include <vexamq/mqi.h>

#include <cstdint>
#include <cstdio>

#include "base/structures.h"

namespace vexa {

// Run modes, passed to nearly every operation.
inline constexpr int kGetMode = 0;  // get a message and compare it with the script
inline constexpr int kPutMode = 1;  // compose the message and put it

inline constexpr int kNameLength = MQ_Q_NAME_LENGTH;  // queue and queue manager names

struct RunState {
  std::int32_t exitCode = 0;  // 0 success; 1 failure; 99 help shown
  int runMode = kPutMode;
  std::int32_t debugLevel = 0;              // 0 events, 1 echo everything, 2+ verdict only
  bool testOpen = false;                    // inside TESTSTART ... TESTEND
  std::int32_t testCompleted = 0;           // 1 once any TESTEND was read
  char queueName[kNameLength] = {};         // zero-filled, no terminator
  char queueManagerName[kNameLength] = {};  // zero-filled; empty = default queue manager
  std::int32_t duplicateCount = 1;          // how many times the message is put
  std::FILE* input = nullptr;               // the script; standard input when no file is named
  std::int32_t headerCount = 0;             // header keywords recognised so far
  MQMD putDescriptor = kDefaultMQMD;        // the descriptor the put passes (version-2 layout)
  MQMD getDescriptor{};                     // the descriptor handed to a get
};

}  // namespace vexa
