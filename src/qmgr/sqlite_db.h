// A thin RAII layer over one SQLite connection: a cache of prepared
// statements, bound parameters only, and SQLite failures turned into MqError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vexamq {

// How long a connection waits for another to release a lock.
inline constexpr int kBusyTimeoutMs = 60000;

// Durability of the next commits: kNormal survives the process's end, kFull is
// on disk when the commit returns. There is deliberately no "off": a checkpoint
// run without syncing could lose earlier fully synced commits.
enum class Durability { kNormal, kFull };

// How a database is opened: to write (`kCreate` also makes a new file), or
// only to read, which never writes the database, its log or its folder.
enum class OpenMode { kWrite, kCreate, kRead };

class SqliteDb {
 public:
  // Opens the database at `path`; `create` allows a new file. Throws MqError
  // MQRC_Q_MGR_NOT_AVAILABLE when the file cannot be opened.
  SqliteDb(const std::filesystem::path& path, bool create)
      : SqliteDb(path, create ? OpenMode::kCreate : OpenMode::kWrite) {}
  SqliteDb(const std::filesystem::path& path, OpenMode mode);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  sqlite3* handle() const { return db_; }
  const std::filesystem::path& path() const { return path_; }

  // Returns the cached prepared statement for `sql`, preparing it on first use.
  sqlite3_stmt* Prepare(const char* sql);

  // Runs SQL text without parameters (schema and pragmas only).
  void Exec(const char* sql);

  // Sets the durability of the following commits (a no-op when unchanged).
  void SetDurability(Durability d);

  // Commits the open transaction, first reserving in the database file the
  // room its growth will take when the log is checkpointed; throws
  // MQRC_Q_SPACE_NOT_AVAILABLE (the transaction still open) when the disk
  // has not that room.
  void Commit();

  // Throws the MqError matching SQLite result `rc`, naming `what` failed.
  [[noreturn]] void Fail(int rc, std::string_view what) const;

  // The pager's data version, which moves with every commit of any
  // connection (current inside a transaction, or just after a commit of
  // this one's); -1 when unknown.
  std::int64_t DataVersion() const;

  // A data version the caller has seen the database at. This connection's
  // own commits carry it along, so that a caller who keeps what it read
  // until the version moves is not sent to read it again by its own writes;
  // a caller that itself changes what it keeps marks -1.
  void MarkVersion(std::int64_t version) { marked_version_ = version; }
  std::int64_t MarkedVersion() const { return marked_version_; }

 private:
  void ReserveRoom();
  // Opens `name` (a path, or a URI with SQLITE_OPEN_URI in `flags`).
  void Open(const std::filesystem::path& path, const std::string& name, int flags);
  // Makes a read-only connection usable where SQLite cannot share its
  // write-ahead log index, as in a folder this process may not write.
  void PrepareForReading(const std::filesystem::path& path);

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  std::int64_t page_size_ = 0;
  std::int64_t reserved_bytes_ = 0;  // the database file holds at least this much
  std::unordered_map<const char*, sqlite3_stmt*> cache_;
  Durability durability_ = Durability::kFull;
  bool durability_known_ = false;
  std::int64_t marked_version_ = -1;
};

// One use of a cached statement: bind, step, read columns; resets the
// statement when it goes out of scope.
class Stmt {
 public:
  Stmt(SqliteDb& db, const char* sql) : db_(db), stmt_(db.Prepare(sql)) {}
  ~Stmt() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, std::int64_t v);
  Stmt& Bind(int i, std::string_view text);
  Stmt& BindBlob(int i, const void* data, std::size_t n);

  // Steps once: true when a row is available, false when done.
  bool Step();
  // Steps to completion, expecting no rows.
  void Run() {
    while (Step()) {
    }
  }

  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // True when the column holds an integer (ask before reading it as another type).
  bool IsInteger(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_INTEGER; }
  std::string Text(int col) const;
  const void* Blob(int col) const { return sqlite3_column_blob(stmt_, col); }
  std::size_t Bytes(int col) const { return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)); }

 private:
  SqliteDb& db_;
  sqlite3_stmt* stmt_;
};

// A write transaction taken with BEGIN IMMEDIATE (so it never has to upgrade
// a read lock and deadlock); rolled back unless Commit is called.
class WriteTxn {
 public:
  explicit WriteTxn(SqliteDb& db);
  ~WriteTxn();
  void Commit();

 private:
  SqliteDb& db_;
  bool open_ = true;
};

}  // namespace vexamq
