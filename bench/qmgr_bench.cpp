// Throughput of the queue manager through the public calls, next to the raw
// floor of the same work: plain SQLite inserts and select-and-deletes with the
// same durability (prepared statements, WAL), and the disk's write+fdatasync
// rate. Ends with a table of our rate as a ratio of each floor (best of
// QMGR_BENCH_ROUNDS interleaved rounds, default 3; QMGR_BENCH_SCALE scales
// the iteration counts).
//
// Modes: non-persistent outside syncpoint, persistent outside syncpoint, and
// persistent under syncpoint committing every 1,000 messages. 1 KiB messages.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vexamq/mqi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "qmgr/admin.h"

namespace {

// Payload size of every put, insert and write; ApiSession::Get also checks that each message comes
// back with exactly this length.
constexpr int kMessageSize = 1024;
// In syncpoint mode, the number of operations per commit. The raw floors commit on the same count,
// so both sides pay the same number of syncs.
constexpr int kBatch = 1000;

// The value is passed as the benchmark Arg and read back through state.range(0), and it also
// indexes kModeNames, so the two lists must stay in the same order.
enum Mode { kNonPersistent, kPersistent, kSyncpoint };
const char* const kModeNames[] = {"nonpersistent", "persistent", "syncpoint1000"};

// Set by main before any benchmark runs; RawDb and BM_WriteFdatasync put their files here.
std::filesystem::path g_home;
// Keys are "<prefix>/<mode name>" from each RateRecorder; PrintRatios looks up the same prefixes,
// so the two sets of strings must match.
std::map<std::string, double> g_rates;  // "<what>/<mode>" -> operations per second

// Built once and kept for the whole process, which RawDb::Insert relies on when it binds the bytes
// with SQLITE_STATIC. The letters cycle through A to Z, so byte 27 is 'B'.
const std::string& Payload() {
  static const std::string payload = [] {
    std::string p(kMessageSize, '\0');
    for (int i = 0; i < kMessageSize; ++i) p[i] = static_cast<char>('A' + i % 26);
    return p;
  }();
  return payload;
}

// Times the benchmark loop on the wall clock and records the rate.
class RateRecorder {
 public:
  // Call Start just before the timed loop and Stop right after it. The rate is iterations divided
  // by wall seconds, so 10000 iterations in 2.5 s give 4000/s.
  RateRecorder(benchmark::State& state, std::string key) : state_(state), key_(std::move(key)) {}
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() {
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double rate = static_cast<double>(state_.iterations()) / secs;
    // Rounds interleave ours and the floors; the best of each is kept, since
    // a shared disk only ever makes a run slower.
    g_rates[key_] = std::max(g_rates[key_], rate);
    state_.counters["ops_per_s"] = rate;
  }

 private:
  benchmark::State& state_;
  std::string key_;
  std::chrono::steady_clock::time_point start_;
};

// A quarter of the fixed iteration count, so 600 persistent iterations get 150 warm-up operations.
// It also sizes the prefills of the get benchmarks.
std::int64_t Warmup(const benchmark::State& state) { return state.max_iterations / 4; }

// Exits the whole process on the first failure rather than letting a run go on against a broken
// queue or database.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "qmgr_bench: %s failed\n", what);
    std::exit(1);
  }
}

// Each session first empties BQ, then opens it twice on one connection, once for output and once
// for shared input. The destructor only disconnects, and MQDISC backs out whatever is left
// uncommitted.
struct ApiSession {
  MQHCONN hc = MQHC_UNUSABLE_HCONN;
  MQHOBJ out = MQHO_UNUSABLE_HOBJ, in = MQHO_UNUSABLE_HOBJ;
  ApiSession() {
    vexamq::admin::ClearQueue("BENCH", "BQ");
    // The rest of the 48 bytes is zero-filled, which the header reads as a plain queue-manager
    // name.
    MQCHAR48 name = {'B', 'E', 'N', 'C', 'H'};
    MQLONG cc, rc;
    MQCONN(name, &hc, &cc, &rc);
    Check(cc != MQCC_FAILED, "MQCONN");
    MQOD od = {MQOD_DEFAULT};
    // MQOD_DEFAULT zero-fills ObjectName, so copying two bytes leaves the name "BQ" followed by
    // zeros.
    std::memcpy(od.ObjectName, "BQ", 2);
    MQOPEN(hc, &od, MQOO_OUTPUT, &out, &cc, &rc);
    Check(cc == MQCC_OK, "MQOPEN");
    MQOPEN(hc, &od, MQOO_INPUT_SHARED, &in, &cc, &rc);
    Check(cc == MQCC_OK, "MQOPEN");
  }
  ~ApiSession() {
    MQLONG cc, rc;
    MQDISC(&hc, &cc, &rc);
  }
  // Outside syncpoint, each put stands on its own with no commit. Persistence follows the mode, so
  // syncpoint mode puts persistent messages.
  void Put(Mode mode, bool syncpoint) {
    MQMD md = {MQMD_DEFAULT};
    md.Persistence = mode == kNonPersistent ? MQPER_NOT_PERSISTENT : MQPER_PERSISTENT;
    MQPMO pmo = {MQPMO_DEFAULT};
    pmo.Options = syncpoint ? MQPMO_SYNCPOINT : MQPMO_NO_SYNCPOINT;
    MQLONG cc, rc;
    MQPUT(hc, out, &md, &pmo, kMessageSize, const_cast<char*>(Payload().data()), &cc, &rc);
    Check(cc == MQCC_OK, "MQPUT");
  }
  // MQGMO_DEFAULT has no wait, so a get on an empty queue fails and Check exits. This is why
  // BM_ApiGet fills the queue first.
  void Get(bool syncpoint, char* buf) {
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Options = syncpoint ? MQGMO_SYNCPOINT : MQGMO_NO_SYNCPOINT;
    MQLONG cc, rc, len;
    MQGET(hc, in, &md, &gmo, kMessageSize, buf, &len, &cc, &rc);
    Check(cc == MQCC_OK && len == kMessageSize, "MQGET");
  }
  void Commit() {
    MQLONG cc, rc;
    MQCMIT(hc, &cc, &rc);
    Check(cc == MQCC_OK, "MQCMIT");
  }
};

void BM_ApiPut(benchmark::State& state) {
  Mode mode = static_cast<Mode>(state.range(0));
  ApiSession s;
  // Untimed warm-up (here and in every run below): the write-ahead log
  // reaches its working size, so all runs measure the steady state.
  for (std::int64_t i = 0; i < Warmup(state); ++i) s.Put(mode, false);
  RateRecorder rec(state, std::string("api_put/") + kModeNames[mode]);
  std::int64_t n = 0;
  rec.Start();
  for (auto _ : state) {
    s.Put(mode, mode == kSyncpoint);
    // With 10000 iterations this commits 10 times inside the loop. The commit after the loop then
    // runs on an empty unit of work.
    if (mode == kSyncpoint && ++n % kBatch == 0) s.Commit();
  }
  if (mode == kSyncpoint) s.Commit();
  rec.Stop();
}

void BM_ApiGet(benchmark::State& state) {
  Mode mode = static_cast<Mode>(state.range(0));
  ApiSession s;
  // Fill the queue with exactly what the loop will take, quickly.
  for (std::int64_t i = 0; i < state.max_iterations + Warmup(state); ++i) {
    s.Put(mode, true);
    if (i % kBatch == kBatch - 1) s.Commit();
  }
  // Commits the last partial batch, so every prefilled message can be got.
  s.Commit();
  std::vector<char> buf(kMessageSize);
  for (std::int64_t i = 0; i < Warmup(state); ++i) s.Get(false, buf.data());
  RateRecorder rec(state, std::string("api_get/") + kModeNames[mode]);
  std::int64_t n = 0;
  rec.Start();
  for (auto _ : state) {
    s.Get(mode == kSyncpoint, buf.data());
    if (mode == kSyncpoint && ++n % kBatch == 0) s.Commit();
  }
  if (mode == kSyncpoint) s.Commit();
  rec.Stop();
}

// --------------------------------------------------------------- raw floors

struct RawDb {
  sqlite3* db = nullptr;
  sqlite3_stmt *insert = nullptr, *select = nullptr, *remove = nullptr, *begin = nullptr, *commit = nullptr;
  // Deletes any old database along with its WAL and shared-memory files, so each run starts with
  // an empty table. Persistent modes use synchronous=FULL and non-persistent mode uses NORMAL.
  explicit RawDb(Mode mode) {
    auto path = g_home / "raw.db";
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
    Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
    Exec("PRAGMA journal_mode=WAL");
    Exec(mode == kNonPersistent ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
    Exec("CREATE TABLE raw(id INTEGER PRIMARY KEY, body BLOB NOT NULL)");
    Prepare("INSERT INTO raw(body) VALUES (?1)", &insert);
    // The lowest id is the oldest row, so rows are taken first-in, first-out, as a queue does.
    Prepare("SELECT id, body FROM raw ORDER BY id LIMIT 1", &select);
    Prepare("DELETE FROM raw WHERE id = ?1", &remove);
    Prepare("BEGIN IMMEDIATE", &begin);
    Prepare("COMMIT", &commit);
  }
  ~RawDb() {
    for (auto* s : {insert, select, remove, begin, commit}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void Exec(const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }
  void Prepare(const char* sql, sqlite3_stmt** s) {
    Check(sqlite3_prepare_v2(db, sql, -1, s, nullptr) == SQLITE_OK, sql);
  }
  // Resets the statement after checking its result, so the prepared statement can be stepped
  // again.
  static void Step(sqlite3_stmt* s, int want) {
    Check(sqlite3_step(s) == want, "step");
    sqlite3_reset(s);
  }
  void Insert() {
    sqlite3_bind_blob(insert, 1, Payload().data(), kMessageSize, SQLITE_STATIC);
    Step(insert, SQLITE_DONE);
  }
  // Resets the select before the delete, so that its read is finished. The delete then removes the
  // row by the id just read.
  void SelectDelete(char* buf) {
    Check(sqlite3_step(select) == SQLITE_ROW, "select");
    std::int64_t id = sqlite3_column_int64(select, 0);
    std::memcpy(buf, sqlite3_column_blob(select, 1), kMessageSize);
    sqlite3_reset(select);
    sqlite3_bind_int64(remove, 1, id);
    Step(remove, SQLITE_DONE);
  }
};

void BM_RawInsert(benchmark::State& state) {
  Mode mode = static_cast<Mode>(state.range(0));
  RawDb raw(mode);
  for (std::int64_t i = 0; i < Warmup(state); ++i) {
    raw.Step(raw.begin, SQLITE_DONE);
    raw.Insert();
    raw.Step(raw.commit, SQLITE_DONE);
  }
  RateRecorder rec(state, std::string("raw_insert/") + kModeNames[mode]);
  std::int64_t n = 0;
  rec.Start();
  for (auto _ : state) {
    // Outside syncpoint, each insert is its own transaction with one commit, like a put outside
    // syncpoint.
    if (mode != kSyncpoint) {
      raw.Step(raw.begin, SQLITE_DONE);
      raw.Insert();
      raw.Step(raw.commit, SQLITE_DONE);
    } else {
      if (n % kBatch == 0) raw.Step(raw.begin, SQLITE_DONE);
      raw.Insert();
      if (++n % kBatch == 0) raw.Step(raw.commit, SQLITE_DONE);
    }
  }
  // Commits only when a transaction is open. With n = 2500, the last 500 rows are committed here;
  // with n = 3000, nothing is.
  if (mode == kSyncpoint && n % kBatch != 0) raw.Step(raw.commit, SQLITE_DONE);
  rec.Stop();
}

void BM_RawSelectDelete(benchmark::State& state) {
  Mode mode = static_cast<Mode>(state.range(0));
  RawDb raw(mode);
  // All prefill rows go in one transaction, so the fill costs a single commit.
  raw.Exec("BEGIN");
  for (std::int64_t i = 0; i < state.max_iterations + Warmup(state); ++i) raw.Insert();
  raw.Exec("COMMIT");
  std::vector<char> buf(kMessageSize);
  for (std::int64_t i = 0; i < Warmup(state); ++i) {
    raw.Step(raw.begin, SQLITE_DONE);
    raw.SelectDelete(buf.data());
    raw.Step(raw.commit, SQLITE_DONE);
  }
  RateRecorder rec(state, std::string("raw_select_delete/") + kModeNames[mode]);
  std::int64_t n = 0;
  rec.Start();
  for (auto _ : state) {
    if (mode != kSyncpoint) {
      raw.Step(raw.begin, SQLITE_DONE);
      raw.SelectDelete(buf.data());
      raw.Step(raw.commit, SQLITE_DONE);
    } else {
      if (n % kBatch == 0) raw.Step(raw.begin, SQLITE_DONE);
      raw.SelectDelete(buf.data());
      if (++n % kBatch == 0) raw.Step(raw.commit, SQLITE_DONE);
    }
  }
  if (mode == kSyncpoint && n % kBatch != 0) raw.Step(raw.commit, SQLITE_DONE);
  rec.Stop();
}

void BM_WriteFdatasync(benchmark::State& state) {
  auto path = g_home / "sync.dat";
  // Every write goes to offset 0, so the file never grows. Each iteration costs one 1 KiB write
  // and one fdatasync, the floor for a persistent put.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  Check(fd >= 0, "open");
  for (std::int64_t i = 0; i < Warmup(state); ++i)
    Check(pwrite(fd, Payload().data(), kMessageSize, 0) == kMessageSize && fdatasync(fd) == 0, "prime");
  RateRecorder rec(state, "fdatasync");
  rec.Start();
  for (auto _ : state) {
    Check(pwrite(fd, Payload().data(), kMessageSize, 0) == kMessageSize, "pwrite");
    Check(fdatasync(fd) == 0, "fdatasync");
  }
  rec.Stop();
  close(fd);
}

std::int64_t Iterations(Mode mode) {
  const char* scale = std::getenv("QMGR_BENCH_SCALE");
  double f = scale ? std::atof(scale) : 1.0;
  // Persistent mode gets 600 iterations and the other modes 10000, times QMGR_BENCH_SCALE. A
  // missing, unparseable or non-positive scale counts as 1, so 0.5 gives 300 and 5000.
  return static_cast<std::int64_t>((mode == kPersistent ? 600 : 10000) * (f > 0 ? f : 1.0));
}

void Register() {
  // Defaults to 3 rounds when unset. Any value below 1, including one that does not parse, gives 1
  // round.
  const int rounds = std::getenv("QMGR_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("QMGR_BENCH_ROUNDS"))) : 3;
  // Each round registers every benchmark again, so ours and the floors alternate in time.
  // RateRecorder keeps the best rate of each.
  for (int round = 0; round < rounds; ++round) {
    std::string suffix = "/round:" + std::to_string(round);
    for (Mode mode : {kNonPersistent, kPersistent, kSyncpoint}) {
      using Fn = void (*)(benchmark::State&);
      const std::pair<const char*, Fn> runs[] = {{"ApiPut", BM_ApiPut},
                                                 {"RawInsert", BM_RawInsert},
                                                 {"ApiGet", BM_ApiGet},
                                                 {"RawSelectDelete", BM_RawSelectDelete}};
      for (auto [name, fn] : runs) {
        // Names look like "ApiPut/persistent/round:1". The fixed Iterations count is what makes
        // max_iterations match the loop for the prefills.
        benchmark::RegisterBenchmark((std::string(name) + "/" + kModeNames[mode] + suffix).c_str(), fn)
            ->Arg(mode)
            ->Iterations(Iterations(mode))
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
      }
    }
    benchmark::RegisterBenchmark(("WriteFdatasync" + suffix).c_str(), BM_WriteFdatasync)
        ->Iterations(Iterations(kPersistent))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

// The ratio is ours divided by the floor, so 4000/s against 8000/s prints 0.50. Rows missing
// either side, for example after a filter, are skipped.
void PrintRatios() {
  std::printf("\n%-16s %-7s %12s %12s %8s\n", "mode", "op", "ours/s", "floor/s", "ratio");
  for (const char* mode : kModeNames) {
    for (auto [op, ours, floor] :
         {std::tuple{"put", "api_put/", "raw_insert/"}, std::tuple{"get", "api_get/", "raw_select_delete/"}}) {
      std::string a = std::string(ours) + mode, b = std::string(floor) + mode;
      if (!g_rates.count(a) || !g_rates.count(b)) continue;
      std::printf("%-16s %-7s %12.0f %12.0f %8.2f\n", mode, op, g_rates[a], g_rates[b], g_rates[a] / g_rates[b]);
    }
  }
  // An extra row compares the persistent put with the bare disk write+fdatasync rate.
  if (g_rates.count("api_put/persistent") && g_rates.count("fdatasync")) {
    std::printf("%-16s %-7s %12.0f %12.0f %8.2f   (floor: write+fdatasync)\n", "persistent", "put",
                g_rates["api_put/persistent"], g_rates["fdatasync"],
                g_rates["api_put/persistent"] / g_rates["fdatasync"]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Runs in its own queue-manager home next to the working directory (the
  // disk being measured), removed at the end.
  g_home = std::filesystem::absolute("qmgr-bench-home");
  std::filesystem::remove_all(g_home);
  std::filesystem::create_directories(g_home);
  // Set before any queue-manager call, so the create, define and every connection below use this
  // home.
  setenv("VEXAMQ_HOME", g_home.c_str(), 1);
  vexamq::admin::CreateQueueManager("BENCH", true);
  vexamq::QueueInfo q;
  q.name = "BQ";
  // High enough that the prefills and the warm-up puts left on the queue never get MQRC_Q_FULL.
  q.max_depth = 100000000;
  vexamq::admin::DefineQueue("BENCH", q);

  // A connection open for the whole run, as in a queue manager in use: the
  // write-ahead log keeps its working size between the runs.
  MQCHAR48 name = {'B', 'E', 'N', 'C', 'H'};
  MQHCONN keeper = MQHC_UNUSABLE_HCONN;
  MQLONG cc, rc;
  // Made on another thread so the runs' own MQCONN calls get new connections.
  std::thread([&] { MQCONN(name, &keeper, &cc, &rc); }).join();
  Check(cc == MQCC_OK, "MQCONN");

  // Reads the environment and registers every run before the command-line flags, such as a filter,
  // are parsed and applied.
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Printed after the runs, from the best rates collected in g_rates.
  PrintRatios();
  // Disconnects the long-lived connection before its home is removed.
  MQDISC(&keeper, &cc, &rc);
  std::filesystem::remove_all(g_home);
  return 0;
}
