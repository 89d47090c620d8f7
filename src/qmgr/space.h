// Room on the file system that holds a queue manager's store.
//
// A full disk must never stop anyone from reading or removing messages. Three
// things see to it. Every commit that grows the database first reserves the
// room of that growth in the database file (SqliteDb::Commit), so the
// write-ahead log can always be checkpointed into the database, however full
// the disk is. A write that fails for lack of space then checkpoints, so that
// the next writer starts the log over and reuses the room it already holds
// (MakeRoom). And a spare file beside each store keeps a little room back,
// given up a step at a time only when reading or removing finds no room at
// all, and taken back when a connection finds the disk has room again.
#pragma once

#include <vexamq/mqi.h>

#include <cstdint>
#include <filesystem>

#include "qmgr/errors.h"
#include "qmgr/sqlite_db.h"

namespace vexamq {

// The size of the spare file kept beside each store, and how much of it is
// given up at a time.
inline constexpr std::int64_t kSpareBytes = std::int64_t{1} << 20;
inline constexpr std::int64_t kSpareStep = kSpareBytes / 4;

// The spare file of the store at `db_path`.
std::filesystem::path SparePath(const std::filesystem::path& db_path);

// Gives the store its spare file, or completes one given up earlier, when the
// disk has the room; otherwise leaves things as they are.
void KeepSpare(const std::filesystem::path& db_path);

// Gives up a step of the spare file of the store at `db_path`; false when
// nothing was left of it.
bool ReleaseSpare(const std::filesystem::path& db_path);

// Makes room after the `attempt`th (from 0) write to `db` that failed for
// lack of space (no transaction may be open on it): checkpoints, so that the
// next writer reuses the log's room, and from the second attempt on also
// gives up a step of the spare file. False when there is nothing more to do.
bool MakeRoom(SqliteDb& db, int attempt);

// Runs `write`, a whole write transaction that reads or removes messages,
// again each time it fails for lack of space, as long as room can be made.
template <typename F>
auto WithRoom(SqliteDb& db, F&& write) -> decltype(write()) {
  for (int attempt = 0;; ++attempt) {
    try {
      return write();
    } catch (const MqError& e) {
      if (e.reason() != MQRC_Q_SPACE_NOT_AVAILABLE || !sqlite3_get_autocommit(db.handle()) || !MakeRoom(db, attempt))
        throw;
    }
  }
}

// Runs `write`, a whole write transaction that adds messages, once more after
// a checkpoint when it fails for lack of space. It never has the spare; when
// it fails again the log is left reusable for others.
template <typename F>
auto WithLogRoom(SqliteDb& db, F&& write) -> decltype(write()) {
  try {
    return write();
  } catch (const MqError& e) {
    if (e.reason() != MQRC_Q_SPACE_NOT_AVAILABLE || !sqlite3_get_autocommit(db.handle())) throw;
  }
  MakeRoom(db, 0);
  return write();
}

}  // namespace vexamq
