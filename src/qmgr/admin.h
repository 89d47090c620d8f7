// Administration of local queue managers and their queues: what the vexaqm
// command does besides getting and browsing. Every function throws MqError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmgr/backend.h"

namespace vexamq::admin {

struct QueueManagerEntry {
  std::string name;
  bool is_default = false;
};

// The largest max depth a queue can have.
inline constexpr MQLONG kMaxQueueDepth = 999999999;

struct QueueEntry {
  QueueInfo info;
  std::int64_t depth = 0;
  std::int64_t damaged = 0;  // messages set aside as damaged
};

// A queue manager's most uncommitted messages (puts and gets under syncpoint)
// in one unit of work, unless it was created with another.
inline constexpr std::int64_t kDefaultMaxUncommitted = 10000;

// Creates queue manager `name`; it becomes the default when `make_default` is
// set or no default exists yet. MQRC_OBJECT_ALREADY_EXISTS if it exists.
// `max_uncommitted` (1 to 999999999) bounds each unit of work.
// `commit_on_disconnect`: MQDISC commits a unit of work left open, instead of
// backing it out.
void CreateQueueManager(const std::string& name, bool make_default,
                        std::int64_t max_uncommitted = kDefaultMaxUncommitted, bool commit_on_disconnect = false);

// Deletes queue manager `name` and all its queues and messages. Refuses with
// MQRC_OBJECT_IN_USE, naming their processes, while connections to it are
// live (those of processes that ended without disconnecting do not count),
// unless `force` is set; connections still open then fail their next calls
// with MQRC_CONNECTION_BROKEN.
void DeleteQueueManager(const std::string& name, bool force = false);

// Every queue manager under HomeDir(), sorted by name.
std::vector<QueueManagerEntry> ListQueueManagers();

// The default queue manager's name; empty when there is none.
std::string DefaultQueueManager();

// Defines queue `attrs.name` on `qmgr`. MQRC_OBJECT_ALREADY_EXISTS if it exists.
void DefineQueue(const std::string& qmgr, const QueueInfo& attrs);

// Deletes a queue with all its messages (committed or not, or set aside as
// damaged), also one whose stored definition is damaged.
void DeleteQueue(const std::string& qmgr, const std::string& queue);

// Every queue of `qmgr` with its depth, sorted by name. A value of the store
// out of its range (here and in every function that reads it) throws
// MQRC_OBJECT_DAMAGED and is written to errors.log.
std::vector<QueueEntry> ListQueues(const std::string& qmgr);

// The number of committed messages on a queue (including ones got under a
// unit of work that is not finished yet).
std::int64_t QueueDepth(const std::string& qmgr, const std::string& queue);

// Removes every message that is not part of a unit of work, and those set
// aside as damaged; returns how many of the first.
std::int64_t ClearQueue(const std::string& qmgr, const std::string& queue);

}  // namespace vexamq::admin
