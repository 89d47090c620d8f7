// SQLite connection wrapper: statement cache, binding, error mapping.
#include "qmgr/sqlite_db.h"

#include <cerrno>
#include <system_error>

#include "qmgr/errors.h"

namespace vexamq {

namespace {

// The database file grows and shrinks in steps of this size.
constexpr int kChunkBytes = 64 * 1024;

// `path` as an SQLite file URI: bytes other than unreserved ones and '/' are
// percent-escaped (queue manager file names hold '%').
std::string FileUri(const std::filesystem::path& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
        c == '_' || c == '-' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace

SqliteDb::SqliteDb(const std::filesystem::path& path, OpenMode mode) : path_(path) {
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case OpenMode::kWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::kCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case OpenMode::kRead:
      flags |= SQLITE_OPEN_READONLY;
      break;
  }
  Open(path, path.string(), flags);
  if (mode != OpenMode::kRead) return;
  try {
    PrepareForReading(path);
  } catch (...) {
    sqlite3_close(db_);  // no destructor runs for a constructor that throws
    db_ = nullptr;
    throw;
  }
}

void SqliteDb::Open(const std::filesystem::path& path, const std::string& name, int flags) {
  int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw MqError(MQRC_Q_MGR_NOT_AVAILABLE, "cannot open " + path.string() + ": " + msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Writers queue behind each other; a long timeout because the lock holder
  // is always making progress (no transaction waits on anything but SQLite).
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Steps also let ReserveRoom grow the file ahead of a checkpoint.
  int chunk = kChunkBytes;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
}

void SqliteDb::PrepareForReading(const std::filesystem::path& path) {
  // The first read sets up the index of the write-ahead log, which readers
  // share through a file beside the database. A reader that may not write the
  // folder can neither make that file nor a log, so SQLite refuses to start.
  int rc = sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return;
  if (rc != SQLITE_READONLY_DIRECTORY && (rc & 0xff) != SQLITE_CANTOPEN) Fail(rc, "read " + path.string());
  // With no log (or an empty one) the database file alone holds every
  // committed change: read it as it stands, without the locks this process
  // cannot take. A writer would first have to make a log; one that starts
  // meanwhile can at worst make this read fail or see an older state.
  auto wal = path;
  wal += "-wal";
  std::error_code ec;
  const auto wal_size = std::filesystem::file_size(wal, ec);
  if ((!ec && wal_size > 0) || (ec && ec != std::errc::no_such_file_or_directory))
    throw MqError(MQRC_RESOURCE_PROBLEM, "cannot read " + path.string() + ": its write-ahead log " + wal.string() +
                                             " can be read only with write access to " + path.parent_path().string());
  sqlite3_close(db_);
  db_ = nullptr;
  Open(path, FileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

SqliteDb::~SqliteDb() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* SqliteDb::Prepare(const char* sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(rc, "prepare");
  cache_.emplace(sql, stmt);
  return stmt;
}

void SqliteDb::Exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) Fail(rc, sql);
}

void SqliteDb::SetDurability(Durability d) {
  if (durability_known_ && d == durability_) return;
  static const char* const kPragmas[] = {"PRAGMA synchronous=NORMAL", "PRAGMA synchronous=FULL"};
  Stmt(*this, kPragmas[static_cast<int>(d)]).Run();
  durability_ = d;
  durability_known_ = true;
}

void SqliteDb::Commit() {
  ReserveRoom();
  const std::int64_t before = DataVersion();
  Stmt(*this, "COMMIT").Run();
  if (before >= 0 && before == marked_version_) marked_version_ = DataVersion();
}

std::int64_t SqliteDb::DataVersion() const {
  unsigned int v = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK) return -1;
  return v;
}

// A checkpoint writes the log's pages into the database file, growing it up
// to the size the last commit gave the database. Growing the file at each
// commit instead, before the commit is made, means a full disk fails the
// commit rather than every later checkpoint -- which would leave the log
// unable to start over and every write, removals included, needing new room.
void SqliteDb::ReserveRoom() {
  if (page_size_ == 0) {
    Stmt q(*this, "PRAGMA page_size");
    if (!q.Step()) return;
    page_size_ = q.Int(0);
  }
  sqlite3_int64 bytes = 0;
  {
    Stmt q(*this, "PRAGMA page_count");
    if (!q.Step()) return;
    bytes = q.Int(0) * page_size_;
  }
  if (bytes <= reserved_bytes_) return;
  // The database never shrinks (there is no vacuum) and a checkpoint cuts the
  // file no shorter than the database, so room reserved once stays reserved.
  int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_SIZE_HINT, &bytes);
  if (rc != SQLITE_OK && rc != SQLITE_NOTFOUND)
    throw MqError(MQRC_Q_SPACE_NOT_AVAILABLE, "no room to grow " + path_.string() + " by the commit");
  reserved_bytes_ = bytes;
}

void SqliteDb::Fail(int rc, std::string_view what) const {
  std::string msg = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw MqError(MQRC_Q_MGR_NOT_AVAILABLE, "damaged queue manager database: " + msg);
    case SQLITE_FULL:
      throw MqError(MQRC_Q_SPACE_NOT_AVAILABLE, msg);
    case SQLITE_IOERR:
      // Some writes (growing the log's shared index, for one) report a full
      // disk as an I/O error.
      if (db_ && (sqlite3_system_errno(db_) == ENOSPC || sqlite3_system_errno(db_) == EDQUOT))
        throw MqError(MQRC_Q_SPACE_NOT_AVAILABLE, msg);
      throw MqError(MQRC_RESOURCE_PROBLEM, msg);
    case SQLITE_NOMEM:
      throw MqError(MQRC_STORAGE_NOT_AVAILABLE, msg);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      throw MqError(MQRC_RESOURCE_PROBLEM, msg);
    default:
      throw MqError(MQRC_UNEXPECTED_ERROR, msg);
  }
}

Stmt& Stmt::Bind(int i, std::int64_t v) {
  int rc = sqlite3_bind_int64(stmt_, i, v);
  if (rc != SQLITE_OK) db_.Fail(rc, "bind");
  return *this;
}

Stmt& Stmt::Bind(int i, std::string_view text) {
  int rc = sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_.Fail(rc, "bind");
  return *this;
}

Stmt& Stmt::BindBlob(int i, const void* data, std::size_t n) {
  // An empty body is still a blob (never NULL), so lengths read back as zero.
  static const char kEmpty = 0;
  int rc = sqlite3_bind_blob64(stmt_, i, n ? data : &kEmpty, n, SQLITE_STATIC);
  if (rc != SQLITE_OK) db_.Fail(rc, "bind");
  return *this;
}

bool Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.Fail(rc, sqlite3_sql(stmt_));
}

std::string Stmt::Text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, Bytes(col)) : std::string();
}

WriteTxn::WriteTxn(SqliteDb& db) : db_(db) { Stmt(db_, "BEGIN IMMEDIATE").Run(); }

WriteTxn::~WriteTxn() {
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTxn::Commit() {
  db_.Commit();
  open_ = false;
}

}  // namespace vexamq
