// The local backend: queue managers as SQLite databases (WAL mode) shared by
// every process on the machine, plus the administration functions.
//
// Layout: table `queues` (attributes, a committed-depth counter), table
// `messages` (one row per committed message: ordering keys, the stored
// version-2 descriptor and the body) and table `owners` (one row per live
// connection). A get under syncpoint marks its row with the connection's
// owner token, which takes it out of everyone's view at once; commit deletes
// marked rows, backout clears the mark. Rows marked by a connection whose
// process died are given back by whichever connection notices first.
// Puts under syncpoint stay in the connection's memory until commit, so
// uncommitted puts can never be seen and vanish with a dead process.
#include "qmgr/local_store.h"

#include "qmgr/admin.h"
#include "qmgr/backend.h"
#include "qmgr/errors.h"
#include "qmgr/names.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

namespace vexamq {

namespace {

constexpr std::int64_t kApplicationId = 0x56584D51;  // "VXMQ"
constexpr std::int64_t kFormatVersion = 1;

const char kSchema[] =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
    "CREATE TABLE queues("
    "  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    "  max_depth INTEGER NOT NULL, max_msg_length INTEGER NOT NULL,"
    "  def_persistence INTEGER NOT NULL, def_priority INTEGER NOT NULL,"
    "  depth INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE messages("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, queue_id INTEGER NOT NULL,"
    "  priority INTEGER NOT NULL, persistent INTEGER NOT NULL,"
    "  owner INTEGER NOT NULL DEFAULT 0, backout_count INTEGER NOT NULL DEFAULT 0,"
    "  msg_id BLOB NOT NULL, correl_id BLOB NOT NULL, md BLOB NOT NULL, body BLOB NOT NULL);"
    "CREATE INDEX messages_order ON messages(queue_id, priority DESC, id) WHERE owner = 0;"
    "CREATE INDEX messages_owner ON messages(owner) WHERE owner <> 0;"
    "CREATE TABLE owners(token INTEGER PRIMARY KEY, pid INTEGER NOT NULL,"
    "  start_time INTEGER NOT NULL);";

std::filesystem::path DefaultFile() { return HomeDir() / "default"; }

// Start time of a process in clock ticks since boot, -1 when it is gone or a
// zombie; pid and start time together name one process even if pids recycle.
std::int64_t ProcessStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::string rest = stat.substr(close + 2);  // starts with the state field (3)
  if (!rest.empty() && (rest[0] == 'Z' || rest[0] == 'X')) return -1;
  std::size_t pos = 0;
  for (int field = 3; field < 22; ++field) {
    pos = rest.find(' ', pos);
    if (pos == std::string::npos) return -1;
    ++pos;
  }
  return std::strtoll(rest.c_str() + pos, nullptr, 10);
}

bool ProcessAlive(pid_t pid, std::int64_t start_time) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::int64_t now = ProcessStartTime(pid);
  // Without /proc we cannot tell a recycled pid apart; trust kill().
  if (now < 0) return access("/proc/self/stat", R_OK) != 0;
  return now == start_time;
}

std::int64_t RandomToken() {
  std::int64_t v = 0;
  while (v == 0) {
    if (getrandom(&v, sizeof v, 0) != sizeof v) v = static_cast<std::int64_t>(getpid()) << 32 ^ time(nullptr);
    v &= INT64_MAX;
  }
  return v;
}

void WriteDefault(const std::string& name) {
  auto tmp = DefaultFile();
  tmp += ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << name << '\n';
    if (!out.flush()) throw MqError(MQRC_RESOURCE_PROBLEM, "cannot write " + tmp.string());
  }
  std::error_code ec;
  std::filesystem::rename(tmp, DefaultFile(), ec);
  if (ec) throw MqError(MQRC_RESOURCE_PROBLEM, "cannot write " + DefaultFile().string() + ": " + ec.message());
}

// Queue manager names are checked before they touch the file system.
void RequireValidName(const std::string& name, MQLONG reason, const char* what) {
  if (!IsValidName(name))
    throw MqError(reason, std::string("invalid ") + what + " name '" + name +
                              "' (1 to 48 characters of A-Z a-z 0-9 . / _ %)");
}

std::int64_t QueueIdOf(SqliteDb& db, const std::string& qmgr, const std::string& queue) {
  RequireValidName(queue, MQRC_UNKNOWN_OBJECT_NAME, "queue");
  Stmt q(db, "SELECT id FROM queues WHERE name = ?1");
  q.Bind(1, queue);
  if (!q.Step()) throw MqError(MQRC_UNKNOWN_OBJECT_NAME, "queue '" + queue + "' not found on queue manager '" + qmgr + "'");
  return q.Int(0);
}

// ------------------------------------------------------------- connection

// Statements choosing the next message: by match options (bit 0 msg id,
// bit 1 correl id) and whether a browse cursor bounds them (bit 2).
#define VEXAMQ_SEL "SELECT id, priority, persistent, backout_count, md, body FROM messages WHERE queue_id = ?1 AND owner = 0"
#define VEXAMQ_MID " AND msg_id = ?2"
#define VEXAMQ_CID " AND correl_id = ?3"
#define VEXAMQ_CUR " AND (priority < ?4 OR (priority = ?4 AND id > ?5))"
#define VEXAMQ_ORD " ORDER BY priority DESC, id LIMIT 1"
const char* const kSelectNext[8] = {
    VEXAMQ_SEL VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_CID VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_CID VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_CUR VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_CUR VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_CID VEXAMQ_CUR VEXAMQ_ORD,
    VEXAMQ_SEL VEXAMQ_MID VEXAMQ_CID VEXAMQ_CUR VEXAMQ_ORD,
};
#undef VEXAMQ_SEL
#undef VEXAMQ_MID
#undef VEXAMQ_CID
#undef VEXAMQ_CUR
#undef VEXAMQ_ORD

const char kInsertMessage[] =
    "INSERT INTO messages(queue_id, priority, persistent, msg_id, correl_id, md, body)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

struct PendingPut {
  std::int64_t queue_id;
  MQMD md;
  std::vector<unsigned char> body;
};

struct ClaimedGet {
  std::int64_t queue_id;
  bool persistent;
};

class LocalConnection final : public Connection {
 public:
  explicit LocalConnection(const std::string& name)
      : name_(name), db_(OpenQueueManagerDb(name)), token_(RandomToken()) {
    db_->SetDurability(Durability::kNormal);
    WriteTxn txn(*db_);
    Stmt(*db_, "INSERT INTO owners(token, pid, start_time) VALUES (?1, ?2, ?3)")
        .Bind(1, token_)
        .Bind(2, getpid())
        .Bind(3, ProcessStartTime(getpid()))
        .Run();
    txn.Commit();
    RecoverDeadOwners();
  }

  ~LocalConnection() override {
    try {
      Backout();
      db_->SetDurability(Durability::kNormal);
      Stmt(*db_, "DELETE FROM owners WHERE token = ?1").Bind(1, token_).Run();
    } catch (...) {
      // Whatever could not be undone here is recovered as a dead owner's work.
    }
    if (notify_fd_ >= 0) close(notify_fd_);
  }

  const std::string& QueueManagerName() const override { return name_; }

  QueueInfo OpenQueue(const std::string& name) override {
    if (!IsValidName(name)) throw MqError(MQRC_UNKNOWN_OBJECT_NAME, "invalid queue name '" + name + "'");
    Stmt q(*db_,
           "SELECT id, max_depth, max_msg_length, def_persistence, def_priority FROM queues WHERE name = ?1");
    q.Bind(1, name);
    if (!q.Step()) throw MqError(MQRC_UNKNOWN_OBJECT_NAME, "queue '" + name + "' not found on queue manager '" + name_ + "'");
    QueueInfo info;
    info.name = name;
    info.id = q.Int(0);
    info.max_depth = static_cast<MQLONG>(q.Int(1));
    info.max_msg_length = static_cast<MQLONG>(q.Int(2));
    info.def_persistence = static_cast<MQLONG>(q.Int(3));
    info.def_priority = static_cast<MQLONG>(q.Int(4));
    return info;
  }

  void Put(const QueueInfo& queue, const MQMD& md, const void* body, std::size_t length,
           bool syncpoint) override {
    if (syncpoint) {
      // The depth limit counts this unit of work's own puts as well.
      std::int64_t pending = std::count_if(pending_.begin(), pending_.end(),
                                           [&](const PendingPut& p) { return p.queue_id == queue.id; });
      Stmt q(*db_, "SELECT depth, max_depth FROM queues WHERE id = ?1");
      q.Bind(1, queue.id);
      if (!q.Step()) throw MqError(MQRC_Q_DELETED, "queue '" + queue.name + "' was deleted");
      if (q.Int(0) + pending >= q.Int(1)) throw MqError(MQRC_Q_FULL, "queue '" + queue.name + "' is full");
      auto bytes = static_cast<const unsigned char*>(body);
      pending_.push_back({queue.id, md, std::vector<unsigned char>(bytes, bytes + length)});
      return;
    }
    db_->SetDurability(md.Persistence == MQPER_PERSISTENT ? Durability::kFull : Durability::kNormal);
    WriteTxn txn(*db_);
    AddDepth(queue, 1, true);
    Insert(queue.id, md, body, length);
    txn.Commit();
  }

  bool Get(const QueueInfo& queue, const GetRequest& request, BrowseCursor& cursor,
           GetResult& result) override {
    using Clock = std::chrono::steady_clock;
    const bool forever = request.wait_ms < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : request.wait_ms);
    auto last_recovery = Clock::now();
    for (;;) {
      std::int64_t version = DataVersion();
      if (TryGet(queue, request, cursor, result)) return true;
      if (request.wait_ms == 0) return false;
      // Sleep until another connection commits something (or a dead
      // process's work may need recovering), then look again.
      for (;;) {
        auto now = Clock::now();
        if (!forever && now >= deadline) return false;
        auto slice = std::chrono::milliseconds(200);
        if (!forever) slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1));
        WaitForChange(static_cast<int>(slice.count()));
        if (DataVersion() != version) break;
        if (Clock::now() - last_recovery > std::chrono::seconds(1)) {
          last_recovery = Clock::now();
          if (RecoverDeadOwners()) break;
        }
      }
    }
  }

  void Commit() override {
    if (pending_.empty() && claimed_.empty()) return;
    bool persistent = std::any_of(pending_.begin(), pending_.end(),
                                  [](const PendingPut& p) { return p.md.Persistence == MQPER_PERSISTENT; }) ||
                      std::any_of(claimed_.begin(), claimed_.end(), [](const ClaimedGet& c) { return c.persistent; });
    try {
      db_->SetDurability(persistent ? Durability::kFull : Durability::kNormal);
      WriteTxn txn(*db_);
      std::map<std::int64_t, std::int64_t> delta;
      for (const auto& c : claimed_) --delta[c.queue_id];
      for (const auto& p : pending_) ++delta[p.queue_id];
      for (auto [queue_id, n] : delta) {
        Stmt u(*db_, "UPDATE queues SET depth = depth + ?2 WHERE id = ?1");
        u.Bind(1, queue_id).Bind(2, n).Run();
        if (n > 0 && sqlite3_changes(db_->handle()) == 0)
          throw MqError(MQRC_BACKED_OUT, "a queue of the unit of work was deleted");
      }
      for (const auto& p : pending_) Insert(p.queue_id, p.md, p.body.data(), p.body.size());
      if (!claimed_.empty()) Stmt(*db_, "DELETE FROM messages WHERE owner = ?1").Bind(1, token_).Run();
      txn.Commit();
    } catch (const MqError& e) {
      Backout();
      throw MqError(MQRC_BACKED_OUT, std::string("unit of work backed out: ") + e.what());
    }
    pending_.clear();
    claimed_.clear();
  }

  void Backout() override {
    pending_.clear();
    if (claimed_.empty()) return;
    db_->SetDurability(Durability::kNormal);
    WriteTxn txn(*db_);
    Stmt(*db_, "UPDATE messages SET owner = 0, backout_count = backout_count + 1 WHERE owner = ?1")
        .Bind(1, token_)
        .Run();
    txn.Commit();
    claimed_.clear();
  }

  bool InUnitOfWork() const override { return !pending_.empty() || !claimed_.empty(); }

 private:
  void AddDepth(const QueueInfo& queue, std::int64_t n, bool check_full) {
    Stmt u(*db_, "UPDATE queues SET depth = depth + ?2 WHERE id = ?1 AND (?3 = 0 OR depth < max_depth)");
    u.Bind(1, queue.id).Bind(2, n).Bind(3, check_full ? 1 : 0).Run();
    if (sqlite3_changes(db_->handle()) != 0) return;
    Stmt q(*db_, "SELECT 1 FROM queues WHERE id = ?1");
    q.Bind(1, queue.id);
    if (!q.Step()) throw MqError(MQRC_Q_DELETED, "queue '" + queue.name + "' was deleted");
    throw MqError(MQRC_Q_FULL, "queue '" + queue.name + "' is full");
  }

  void Insert(std::int64_t queue_id, const MQMD& md, const void* body, std::size_t length) {
    Stmt(*db_, kInsertMessage)
        .Bind(1, queue_id)
        .Bind(2, md.Priority)
        .Bind(3, md.Persistence == MQPER_PERSISTENT ? 1 : 0)
        .BindBlob(4, md.MsgId, sizeof md.MsgId)
        .BindBlob(5, md.CorrelId, sizeof md.CorrelId)
        .BindBlob(6, &md, sizeof md)
        .BindBlob(7, body, length)
        .Run();
  }

  bool TryGet(const QueueInfo& queue, const GetRequest& request, BrowseCursor& cursor, GetResult& result) {
    const bool browse = request.mode != GetMode::kRemove;
    const bool bounded = request.mode == GetMode::kBrowseNext && cursor.positioned;
    const bool under_unit = request.syncpoint || request.syncpoint_if_persistent;
    int variant = (request.match_msg_id ? 1 : 0) | (request.match_correl_id ? 2 : 0) | (bounded ? 4 : 0);
    // A removal outside a unit of work commits with the message's own
    // durability, which SQLite fixes before the transaction starts: guess
    // from the previous get and start over once when the guess was wrong.
    Durability want = under_unit || !last_get_persistent_ ? Durability::kNormal : Durability::kFull;
    for (;;) {
      std::optional<WriteTxn> txn;
      if (!browse) {
        db_->SetDurability(want);
        txn.emplace(*db_);
      }
      std::int64_t id = 0, priority = 0;
      bool persistent = false;
      {
        Stmt q(*db_, kSelectNext[variant]);
        q.Bind(1, queue.id);
        if (request.match_msg_id) q.BindBlob(2, request.msg_id, sizeof request.msg_id);
        if (request.match_correl_id) q.BindBlob(3, request.correl_id, sizeof request.correl_id);
        if (bounded) q.Bind(4, cursor.a).Bind(5, cursor.b);
        if (!q.Step()) return false;
        id = q.Int(0);
        priority = q.Int(1);
        persistent = q.Int(2) != 0;
        std::memset(&result.md, 0, sizeof result.md);
        std::memcpy(&result.md, q.Blob(4), std::min(q.Bytes(4), sizeof result.md));
        result.md.BackoutCount = static_cast<MQLONG>(q.Int(3));
        auto body = static_cast<const unsigned char*>(q.Blob(5));
        result.body.assign(body, body + q.Bytes(5));
      }
      result.removed = false;
      if (browse) {
        cursor.positioned = true;
        cursor.a = priority;
        cursor.b = id;
        return true;
      }
      if (result.body.size() > request.buffer_length && !request.accept_truncated) return true;
      if (request.syncpoint || (request.syncpoint_if_persistent && persistent)) {
        // Marking is not the final removal, so it need not reach the disk now.
        Stmt(*db_, "UPDATE messages SET owner = ?2 WHERE id = ?1").Bind(1, id).Bind(2, token_).Run();
        claimed_.push_back({queue.id, persistent});
      } else {
        Durability need = persistent && !under_unit ? Durability::kFull : Durability::kNormal;
        last_get_persistent_ = persistent;
        if (need != want) {
          want = need;
          continue;
        }
        Stmt(*db_, "DELETE FROM messages WHERE id = ?1").Bind(1, id).Run();
        AddDepth(queue, -1, false);
      }
      txn->Commit();
      result.removed = true;
      return true;
    }
  }

  std::int64_t DataVersion() {
    Stmt q(*db_, "PRAGMA data_version");
    return q.Step() ? q.Int(0) : 0;
  }

  // Blocks for up to `ms` milliseconds or until the write-ahead log changes.
  void WaitForChange(int ms) {
    if (notify_fd_ < 0 && !notify_failed_) {
      notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      std::string wal = std::string(sqlite3_db_filename(db_->handle(), "main")) + "-wal";
      if (notify_fd_ < 0 || inotify_add_watch(notify_fd_, wal.c_str(), IN_MODIFY) < 0) {
        if (notify_fd_ >= 0) close(notify_fd_);
        notify_fd_ = -1;
        notify_failed_ = true;
      }
    }
    if (notify_fd_ < 0) {
      // No change notification: a short sleep keeps the core idle.
      usleep(static_cast<useconds_t>(std::min(ms, 10)) * 1000);
      return;
    }
    pollfd p{notify_fd_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[4096];
      while (read(notify_fd_, buf, sizeof buf) > 0) {
      }
    }
  }

  // Gives back the marked gets of connections whose process has died.
  // Returns true when it released anything.
  bool RecoverDeadOwners() {
    std::vector<std::int64_t> dead;
    {
      Stmt q(*db_, "SELECT token, pid, start_time FROM owners WHERE token <> ?1");
      q.Bind(1, token_);
      while (q.Step()) {
        if (!ProcessAlive(static_cast<pid_t>(q.Int(1)), q.Int(2))) dead.push_back(q.Int(0));
      }
    }
    if (dead.empty()) return false;
    db_->SetDurability(Durability::kNormal);
    WriteTxn txn(*db_);
    for (std::int64_t token : dead) {
      Stmt(*db_, "UPDATE messages SET owner = 0, backout_count = backout_count + 1 WHERE owner = ?1")
          .Bind(1, token)
          .Run();
      Stmt(*db_, "DELETE FROM owners WHERE token = ?1").Bind(1, token).Run();
    }
    txn.Commit();
    return true;
  }

  std::string name_;
  std::unique_ptr<SqliteDb> db_;
  std::int64_t token_;
  std::vector<PendingPut> pending_;
  std::vector<ClaimedGet> claimed_;
  bool last_get_persistent_ = false;
  int notify_fd_ = -1;
  bool notify_failed_ = false;
};

class LocalBackendImpl final : public Backend {
 public:
  std::unique_ptr<Connection> Connect(const std::string& name) override {
    return std::make_unique<LocalConnection>(ResolveQueueManagerName(name));
  }
};

}  // namespace

// ---------------------------------------------------------------- shared

std::unique_ptr<SqliteDb> OpenQueueManagerDb(const std::string& name) {
  RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
  auto path = QueueManagerPath(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw MqError(MQRC_Q_MGR_NAME_ERROR, "queue manager '" + name + "' does not exist");
  auto db = std::make_unique<SqliteDb>(path, false);
  try {
    Stmt app(*db, "PRAGMA application_id");
    std::int64_t app_id = app.Step() ? app.Int(0) : 0;
    Stmt ver(*db, "PRAGMA user_version");
    std::int64_t version = ver.Step() ? ver.Int(0) : 0;
    if (app_id != kApplicationId)
      throw MqError(MQRC_Q_MGR_NOT_AVAILABLE, path.string() + " is not a queue manager database");
    if (version != kFormatVersion)
      throw MqError(MQRC_Q_MGR_NOT_AVAILABLE,
                    path.string() + " has unsupported format version " + std::to_string(version));
  } catch (const MqError& e) {
    throw MqError(MQRC_Q_MGR_NOT_AVAILABLE, "queue manager '" + name + "' is unusable: " + e.what());
  }
  return db;
}

std::string ResolveQueueManagerName(const std::string& name) {
  if (!name.empty()) {
    RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
    return name;
  }
  std::string def = admin::DefaultQueueManager();
  if (def.empty()) throw MqError(MQRC_Q_MGR_NAME_ERROR, "there is no default queue manager");
  return def;
}

Backend& LocalBackend() {
  static LocalBackendImpl backend;
  return backend;
}

// ---------------------------------------------------------------- admin

namespace admin {

void CreateQueueManager(const std::string& name, bool make_default) {
  RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
  std::error_code ec;
  std::filesystem::create_directories(HomeDir(), ec);
  if (ec) throw MqError(MQRC_RESOURCE_PROBLEM, "cannot create " + HomeDir().string() + ": " + ec.message());
  auto path = QueueManagerPath(name);
  if (std::filesystem::exists(path, ec))
    throw MqError(MQRC_OBJECT_ALREADY_EXISTS, "queue manager '" + name + "' already exists");
  // Build the database under a private name and link it into place, so that
  // no one ever opens a half-made queue manager and two creators cannot both win.
  auto tmp = path;
  tmp += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(RandomToken());
  try {
    SqliteDb db(tmp, true);
    db.Exec("PRAGMA journal_mode=WAL");
    db.Exec("BEGIN");
    db.Exec(kSchema);
    Stmt(db, "INSERT INTO meta(key, value) VALUES ('name', ?1)").Bind(1, name).Run();
    Stmt(db, "INSERT INTO meta(key, value) VALUES ('ccsid', 1208)").Run();
    db.Exec("PRAGMA application_id=1448627537");
    db.Exec("PRAGMA user_version=1");
    db.Exec("COMMIT");
  } catch (...) {
    std::filesystem::remove(tmp, ec);
    throw;
  }
  int rc = link(tmp.c_str(), path.c_str());
  int err = errno;
  std::filesystem::remove(tmp, ec);
  if (rc != 0) {
    if (err == EEXIST) throw MqError(MQRC_OBJECT_ALREADY_EXISTS, "queue manager '" + name + "' already exists");
    throw MqError(MQRC_RESOURCE_PROBLEM, "cannot create " + path.string() + ": " + std::strerror(err));
  }
  std::string current = DefaultQueueManager();
  if (make_default || current.empty()) WriteDefault(name);
}

void DeleteQueueManager(const std::string& name) {
  RequireValidName(name, MQRC_Q_MGR_NAME_ERROR, "queue manager");
  auto path = QueueManagerPath(name);
  std::error_code ec;
  if (!std::filesystem::remove(path, ec))
    throw MqError(MQRC_Q_MGR_NAME_ERROR, "queue manager '" + name + "' does not exist");
  for (const char* suffix : {"-wal", "-shm"}) {
    auto side = path;
    side += suffix;
    std::filesystem::remove(side, ec);
  }
  std::ifstream in(DefaultFile());
  std::string current;
  if (std::getline(in, current) && current == name) std::filesystem::remove(DefaultFile(), ec);
}

std::string DefaultQueueManager() {
  std::ifstream in(DefaultFile());
  std::string name;
  if (!std::getline(in, name) || !IsValidName(name)) return {};
  std::error_code ec;
  return std::filesystem::is_regular_file(QueueManagerPath(name), ec) ? name : std::string();
}

std::vector<QueueManagerEntry> ListQueueManagers() {
  std::vector<QueueManagerEntry> out;
  std::error_code ec;
  std::string def = DefaultQueueManager();
  for (const auto& entry : std::filesystem::directory_iterator(HomeDir(), ec)) {
    std::string name = QueueManagerNameFromFile(entry.path().filename().string());
    if (!name.empty()) out.push_back({name, name == def});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

void DefineQueue(const std::string& qmgr, const QueueInfo& attrs) {
  RequireValidName(attrs.name, MQRC_OBJECT_NAME_ERROR, "queue");
  auto db = OpenQueueManagerDb(qmgr);
  WriteTxn txn(*db);
  Stmt exists(*db, "SELECT 1 FROM queues WHERE name = ?1");
  exists.Bind(1, attrs.name);
  if (exists.Step())
    throw MqError(MQRC_OBJECT_ALREADY_EXISTS, "queue '" + attrs.name + "' already exists on queue manager '" + qmgr + "'");
  Stmt(*db,
       "INSERT INTO queues(name, max_depth, max_msg_length, def_persistence, def_priority)"
       " VALUES (?1, ?2, ?3, ?4, ?5)")
      .Bind(1, attrs.name)
      .Bind(2, attrs.max_depth)
      .Bind(3, attrs.max_msg_length)
      .Bind(4, attrs.def_persistence)
      .Bind(5, attrs.def_priority)
      .Run();
  txn.Commit();
}

void DeleteQueue(const std::string& qmgr, const std::string& queue) {
  auto db = OpenQueueManagerDb(qmgr);
  WriteTxn txn(*db);
  std::int64_t id = QueueIdOf(*db, qmgr, queue);
  Stmt(*db, "DELETE FROM messages WHERE queue_id = ?1").Bind(1, id).Run();
  Stmt(*db, "DELETE FROM queues WHERE id = ?1").Bind(1, id).Run();
  txn.Commit();
}

std::vector<QueueEntry> ListQueues(const std::string& qmgr) {
  auto db = OpenQueueManagerDb(qmgr);
  Stmt q(*db,
         "SELECT name, id, max_depth, max_msg_length, def_persistence, def_priority, depth"
         " FROM queues ORDER BY name");
  std::vector<QueueEntry> out;
  while (q.Step()) {
    QueueEntry e;
    e.info.name = q.Text(0);
    e.info.id = q.Int(1);
    e.info.max_depth = static_cast<MQLONG>(q.Int(2));
    e.info.max_msg_length = static_cast<MQLONG>(q.Int(3));
    e.info.def_persistence = static_cast<MQLONG>(q.Int(4));
    e.info.def_priority = static_cast<MQLONG>(q.Int(5));
    e.depth = q.Int(6);
    out.push_back(std::move(e));
  }
  return out;
}

std::int64_t QueueDepth(const std::string& qmgr, const std::string& queue) {
  auto db = OpenQueueManagerDb(qmgr);
  std::int64_t id = QueueIdOf(*db, qmgr, queue);
  Stmt q(*db, "SELECT depth FROM queues WHERE id = ?1");
  q.Bind(1, id);
  return q.Step() ? q.Int(0) : 0;
}

std::int64_t ClearQueue(const std::string& qmgr, const std::string& queue) {
  auto db = OpenQueueManagerDb(qmgr);
  WriteTxn txn(*db);
  std::int64_t id = QueueIdOf(*db, qmgr, queue);
  Stmt(*db, "DELETE FROM messages WHERE queue_id = ?1 AND owner = 0").Bind(1, id).Run();
  std::int64_t n = sqlite3_changes(db->handle());
  Stmt(*db, "UPDATE queues SET depth = depth - ?2 WHERE id = ?1").Bind(1, id).Bind(2, n).Run();
  txn.Commit();
  return n;
}

}  // namespace admin

}  // namespace vexamq
