// The internal interface between the C call layer and a queue-manager backend.
// The C layer owns handles, argument checks and descriptor completion; a
// backend owns storage, ordering, units of work and waiting. Today the only
// backend keeps queue managers in local SQLite databases; a network backend
// implements the same two classes.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexamq {

// A queue's attributes, as known when it was opened. `id` is the backend's own
// key for the queue and means nothing to the C layer.
struct QueueInfo {
  std::string name;
  std::int64_t id = 0;
  MQLONG max_depth = 5000000;
  MQLONG max_msg_length = 104857600;
  MQLONG def_persistence = MQPER_NOT_PERSISTENT;
  MQLONG def_priority = 0;
  // What MQOO_INPUT_AS_Q_DEF opens it for: MQOO_INPUT_SHARED or
  // MQOO_INPUT_EXCLUSIVE.
  MQLONG def_input_open = MQOO_INPUT_SHARED;
  // The backend's record of one open (what CloseQueue releases); 0 when the
  // open holds nothing.
  std::int64_t open_id = 0;
};

// Where a browse stands on one object handle; opaque to the C layer.
struct BrowseCursor {
  bool positioned = false;
  std::int64_t a = 0;
  std::int64_t b = 0;
};

enum class GetMode { kRemove, kBrowseFirst, kBrowseNext };

// What one get asks for. Selection: the first message in priority order
// (first in, first out within a priority) that matches the ids asked for.
struct GetRequest {
  GetMode mode = GetMode::kRemove;
  bool syncpoint = false;                // remove under the unit of work
  bool syncpoint_if_persistent = false;  // ... only when the message is persistent
  bool match_msg_id = false;
  bool match_correl_id = false;
  MQBYTE24 msg_id = {0};
  MQBYTE24 correl_id = {0};
  std::size_t buffer_length = 0;  // room the caller has for the body
  bool accept_truncated = false;  // remove even when the body does not fit
  MQLONG wait_ms = 0;             // 0: no wait; MQWI_UNLIMITED: forever
};

// What one get found. When the body is longer than buffer_length and
// accept_truncated was false, `removed` is false and the message stays.
struct GetResult {
  MQMD md{MQMD_DEFAULT};            // the full version-2 descriptor as stored
  std::vector<unsigned char> body;  // the whole body
  bool removed = false;
};

// One connection to one queue manager. Calls on one connection are made by
// one thread at a time. Every failure is thrown as MqError.
class Connection {
 public:
  virtual ~Connection() = default;

  // The queue manager's name.
  virtual const std::string& QueueManagerName() const = 0;

  // Looks up a queue and opens it with the MQOO_* `options` (0: only looks
  // it up). Throws MQRC_UNKNOWN_OBJECT_NAME when there is none. An open for
  // input fails with MQRC_OBJECT_IN_USE while the queue is open for exclusive
  // input, and an exclusive one while it is open for input at all, by this
  // or any other connection of a live process; MQOO_INPUT_AS_Q_DEF opens as
  // the queue's def_input_open says.
  virtual QueueInfo OpenQueue(const std::string& name, MQLONG options) = 0;
  QueueInfo OpenQueue(const std::string& name) { return OpenQueue(name, 0); }

  // Releases what OpenQueue took for `queue`. The connection's end releases
  // every open it still has.
  virtual void CloseQueue(const QueueInfo& queue) = 0;

  // Stores a message whose descriptor `md` (version 2) the caller completed.
  // Under syncpoint the message stays invisible to everyone until Commit.
  // md.Expiry (tenths of a second, or MQEI_UNLIMITED) counts from this call.
  // Throws MQRC_Q_FULL when the put would take the queue past max_depth,
  // counting every connection's uncommitted puts and gets; MQRC_Q_DELETED,
  // storage errors.
  virtual void Put(const QueueInfo& queue, const MQMD& md, const void* body, std::size_t length, bool syncpoint) = 0;

  // Gets or browses one message, waiting up to request.wait_ms for one to
  // arrive. Returns false when none came (MQRC_NO_MSG_AVAILABLE). A message
  // whose expiry has passed is never returned (it leaves the queue); the
  // result's md.Expiry is the time it has left, in tenths of a second rounded
  // up (never below 1), or MQEI_UNLIMITED. Messages that a unit of work of a
  // process that has ended still holds are given back before a get reports
  // that there is none; a message whose unit of work ended with its process
  // comes back with BackoutCount raised by one.
  virtual bool Get(const QueueInfo& queue, const GetRequest& request, BrowseCursor& cursor, GetResult& result) = 0;

  // Makes the unit of work's puts visible and its gets final. Throws
  // MQRC_BACKED_OUT when it had to back the work out instead.
  virtual void Commit() = 0;

  // Discards the unit of work's puts and restores its gets, each with its
  // BackoutCount raised by one.
  virtual void Backout() = 0;

  // True while the connection has uncommitted work.
  virtual bool InUnitOfWork() const = 0;

  // True when the queue manager commits the unit of work of a connection that
  // disconnects with one open; false when it backs it out.
  virtual bool CommitOnDisconnect() const = 0;
};

// A way to reach queue managers.
class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the queue manager `name` (empty: the default one). Throws
  // MQRC_Q_MGR_NAME_ERROR for an unknown name, MQRC_Q_MGR_NOT_AVAILABLE when
  // its store cannot be used.
  virtual std::unique_ptr<Connection> Connect(const std::string& name) = 0;
};

// The backend keeping queue managers in local SQLite databases under HomeDir().
Backend& LocalBackend();

}  // namespace vexamq
