// Test support: every test process gets its own queue manager home with a
// default queue manager and queues, made with the real administration
// command, and a way to read back what a run put.
#pragma once

#include <string>
#include <vector>

namespace vexa::testing {

inline constexpr const char* kTestQueueManager = "QMT";
inline constexpr const char* kTestQueue = "Q1";      // non-persistent by default
inline constexpr const char* kSmallQueue = "SMALL";  // maximum depth 2, maximum message length 100

struct GotMessage {
  std::string mqmd;  // the 364 bytes of the descriptor as got
  std::string body;  // the message's bytes
};

// Every committed message of the queue, taken off it, oldest first (through
// "vexaqm get --json").
std::vector<GotMessage> TakeMessages(const std::string& queue = kTestQueue);

// Bytes from lower-case or upper-case hexadecimal text.
std::string FromHex(const std::string& hex);

}  // namespace vexa::testing
