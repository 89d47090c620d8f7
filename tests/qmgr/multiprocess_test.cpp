// Several processes on one queue manager: a waiting get woken by another
// process, units of work invisible to others until commit, a killed process
// leaving exactly its committed work, a unit of work larger than a process
// may allocate, and concurrent putters and getters that neither lose nor
// duplicate a message.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "qm_fixture.h"
#include "qmgr/errors.h"

namespace vexamq::testing {
namespace {

// A forked child running `body`; its exit status is 0 when the body returned
// true. Children leave with _exit so no test machinery runs twice.
class Child {
 public:
  explicit Child(const std::function<bool()>& body) {
    pid_ = fork();
    if (pid_ == 0) {
      bool ok = false;
      try {
        ok = body();
      } catch (...) {
      }
      _exit(ok ? 0 : 1);
    }
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  pid_t pid() const { return pid_; }
  // Waits for the child, at most two minutes (a child stuck for longer is
  // killed); returns its exit status (or 128 + signal).
  int Wait() {
    int status = 0;
    for (int waited_ms = 0; waitpid(pid_, &status, WNOHANG) == 0; waited_ms += 10) {
      if (waited_ms >= 120000) {
        ADD_FAILURE() << "child " << pid_ << " did not end within two minutes";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(10 * 1000);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// A one-way signal between processes: a pipe carrying single bytes.
class Signal {
 public:
  Signal() { EXPECT_EQ(pipe(fds_), 0); }
  ~Signal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Send() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }
  // Waits for a byte, at most 30 seconds (a process that failed before it
  // sent one must not hang the test).
  bool Receive() {
    pollfd p{fds_[0], POLLIN, 0};
    char c;
    return poll(&p, 1, 30000) == 1 && read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2] = {-1, -1};
};

class MultiProcessTest : public QmTest {
 protected:
  // Body helpers for children: connect, open, put or get, report success.
  static bool ChildPut(const char* queue, const std::string& text, MQLONG options) {
    MQHCONN hc = Connect();
    MQHOBJ ho = Open(hc, queue, MQOO_OUTPUT);
    return Put(hc, ho, text, options) == kOk;
  }

  std::vector<std::string> Drain(const char* queue) {
    MQHCONN hc = Connect();
    MQHOBJ ho = Open(hc, queue, MQOO_INPUT_SHARED);
    std::vector<std::string> out;
    std::string body;
    while (Get(hc, ho, &body) == kOk) out.push_back(body);
    Disconnect(hc);
    return out;
  }
};

TEST_F(MultiProcessTest, WaitingGetIsWokenByAPutInAnotherProcess) {
  MQHCONN hc = Connect();
  MQHOBJ ho = Open(hc, "Q1", MQOO_INPUT_SHARED);
  Signal waiting;
  Child putter([&] {
    waiting.Receive();
    usleep(200 * 1000);
    return ChildPut("Q1", "from another process", MQPMO_NO_SYNCPOINT);
  });
  waiting.Send();
  std::string body;
  // The interval only guards against hanging; the put comes much sooner.
  EXPECT_EQ(Get(hc, ho, &body, MQGMO_WAIT, nullptr, 30000), kOk);
  EXPECT_EQ(body, "from another process");
  EXPECT_EQ(putter.Wait(), 0);
  Disconnect(hc);
}

// A get waiting without limit answers 2052 as soon as another process
// deletes its queue.
TEST_F(MultiProcessTest, GetWaitingWithoutLimitAnswersWhenAnotherProcessDeletesItsQueue) {
  Signal waiting;
  Child getter([&] {
    alarm(30);  // only a bound: the answer comes at once
    MQHCONN hc = Connect();
    MQHOBJ ho = Open(hc, "Q1", MQOO_INPUT_SHARED);
    waiting.Send();
    std::string body;
    return Get(hc, ho, &body, MQGMO_WAIT, nullptr, MQWI_UNLIMITED) == Failed(MQRC_Q_DELETED);
  });
  ASSERT_TRUE(waiting.Receive());
  usleep(300 * 1000);  // lets the getter settle into its wait
  admin::DeleteQueue("QM1", "Q1");
  EXPECT_EQ(getter.Wait(), 0);
}

// A queue manager with a connection in another process is not deleted; the
// entry of a process that was killed does not hold it.
TEST_F(MultiProcessTest, QueueManagerInUseByAnotherProcessIsDeletedOnlyAfterItEnds) {
  Signal connected;
  Child holder([&] {
    Connect();
    connected.Send();
    pause();
    return true;
  });
  ASSERT_TRUE(connected.Receive());
  try {
    admin::DeleteQueueManager("QM1");
    ADD_FAILURE() << "deleted a queue manager in use";
  } catch (const MqError& e) {
    EXPECT_EQ(e.reason(), MQRC_OBJECT_IN_USE);
    EXPECT_NE(std::string(e.what()).find(std::to_string(holder.pid())), std::string::npos) << e.what();
  }
  EXPECT_EQ(Depth("Q1"), 0) << "the queue manager is still there";
  ASSERT_EQ(kill(holder.pid(), SIGKILL), 0);
  EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
  admin::DeleteQueueManager("QM1");
  EXPECT_TRUE(admin::ListQueueManagers().empty());
}

// Deleted by force under them, connections fail their calls with 2009 -- a
// waiting get at once, a putter at its next put -- instead of working on in
// a file that no one will read again.
TEST_F(MultiProcessTest, ForcedDeleteFailsTheCallsOfConnectedProcesses) {
  Signal ready;
  Child getter([&] {
    alarm(30);  // only a bound: the answer comes at once
    MQHCONN hc = Connect();
    MQHOBJ ho = Open(hc, "Q1", MQOO_INPUT_SHARED);
    ready.Send();
    std::string body;
    return Get(hc, ho, &body, MQGMO_WAIT, nullptr, MQWI_UNLIMITED) == Failed(MQRC_CONNECTION_BROKEN) &&
           Commit(hc) == Failed(MQRC_CONNECTION_BROKEN);
  });
  Child putter([&] {
    alarm(30);
    MQHCONN hc = Connect();
    MQHOBJ ho = Open(hc, "Q2", MQOO_OUTPUT | MQOO_INPUT_SHARED);
    ready.Send();
    // Puts in and out of syncpoint; what is put outside is taken straight
    // back and the unit of work is backed out every hundred, so the queue
    // never fills and the unit of work stays far below its limit, however
    // long the loop runs before the delete comes.
    std::string body;
    for (int i = 0; i < 1000000; ++i) {
      Result r = kOk;
      if (i % 2 == 0) {
        r = Put(hc, ho, "m", MQPMO_NO_SYNCPOINT);
        if (r == kOk) r = Get(hc, ho, &body, MQGMO_NO_SYNCPOINT);
      } else {
        r = Put(hc, ho, "m", MQPMO_SYNCPOINT);
        if (r == kOk && i % 100 == 99) r = Back(hc);
      }
      if (r != kOk) return r == Failed(MQRC_CONNECTION_BROKEN);
    }
    return false;
  });
  ASSERT_TRUE(ready.Receive());
  ASSERT_TRUE(ready.Receive());
  usleep(300 * 1000);
  admin::DeleteQueueManager("QM1", true);
  EXPECT_EQ(getter.Wait(), 0);
  EXPECT_EQ(putter.Wait(), 0);
}

TEST_F(MultiProcessTest, UnitOfWorkIsInvisibleToOtherProcessesUntilCommit) {
  Signal done_putting, checked, committed;
  // The message the worker takes under syncpoint is there before it starts.
  MQHCONN hc = Connect();
  MQHOBJ q2_out = Open(hc, "Q2", MQOO_OUTPUT);
  ASSERT_EQ(Put(hc, q2_out, "taken"), kOk);
  Child worker([&] {
    MQHCONN hc = Connect();
    MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
    MQHOBJ in = Open(hc, "Q2", MQOO_INPUT_SHARED);
    std::string body;
    bool ok = Put(hc, out, "uow-1", MQPMO_SYNCPOINT) == kOk && Put(hc, out, "uow-2", MQPMO_SYNCPOINT) == kOk &&
              Get(hc, in, &body, MQGMO_SYNCPOINT) == kOk && body == "taken";
    done_putting.Send();
    checked.Receive();
    ok = ok && Commit(hc) == kOk;
    committed.Send();
    return ok;
  });
  ASSERT_TRUE(done_putting.Receive());
  MQHOBJ q1 = Open(hc, "Q1", MQOO_INPUT_SHARED | MQOO_BROWSE);
  MQHOBJ q2 = Open(hc, "Q2", MQOO_INPUT_SHARED);
  std::string body;
  EXPECT_EQ(Get(hc, q1, &body, MQGMO_BROWSE_FIRST), Failed(MQRC_NO_MSG_AVAILABLE));
  EXPECT_EQ(Get(hc, q2, &body), Failed(MQRC_NO_MSG_AVAILABLE));
  EXPECT_EQ(Depth("Q1"), 0);
  checked.Send();
  ASSERT_TRUE(committed.Receive());
  EXPECT_EQ(Get(hc, q1, &body), kOk);
  EXPECT_EQ(body, "uow-1");
  EXPECT_EQ(Get(hc, q1, &body), kOk);
  EXPECT_EQ(body, "uow-2");
  EXPECT_EQ(Depth("Q2"), 0);
  EXPECT_EQ(worker.Wait(), 0);
  Disconnect(hc);
}

// A get under syncpoint is either still inside the killed process's open
// transaction (SQLite discards it) or already published as a claim; both
// must restore it, counting a backout.
TEST_F(MultiProcessTest, KilledProcessLeavesExactlyItsCommittedWork) {
  for (bool published : {false, true}) {
    SCOPED_TRACE(published ? "gets published before the kill" : "killed with its gets in an open transaction");
    admin::ClearQueue("QM1", "Q2");
    Signal ready;
    Child victim([&] {
      MQHCONN hc = Connect();
      MQHOBJ out = Open(hc, "Q2", MQOO_OUTPUT);  // persistent by default
      MQHOBJ in = Open(hc, "Q2", MQOO_INPUT_SHARED);
      std::string body;
      // u2 is larger than what a unit of work keeps in memory.
      bool ok = Put(hc, out, "c1") == kOk && Put(hc, out, "c2", MQPMO_SYNCPOINT) == kOk && Commit(hc) == kOk &&
                Put(hc, out, "c3") == kOk && Put(hc, out, "u1", MQPMO_SYNCPOINT) == kOk &&
                Get(hc, in, &body, MQGMO_SYNCPOINT) == kOk && body == "c1" &&
                Put(hc, out, std::string(3 << 20, 'u'), MQPMO_SYNCPOINT) == kOk;
      // A put outside the unit of work publishes its gets first.
      if (published) ok = ok && Put(hc, out, "c4") == kOk;
      if (!ok) return false;
      ready.Send();
      pause();
      return true;
    });
    ASSERT_TRUE(ready.Receive());
    ASSERT_EQ(kill(victim.pid(), SIGKILL), 0);
    EXPECT_EQ(victim.Wait(), 128 + SIGKILL);

    MQHCONN hc = Connect();
    MQHOBJ in = Open(hc, "Q2", MQOO_INPUT_SHARED);
    std::vector<std::string> got;
    std::vector<MQLONG> backouts;
    std::string body;
    for (;;) {
      MQMD md = {MQMD_DEFAULT};
      if (Get(hc, in, &body, MQGMO_NO_WAIT, &md) != kOk) break;
      got.push_back(body);
      backouts.push_back(md.BackoutCount);
    }
    std::vector<std::string> want = {"c1", "c2", "c3"};
    if (published) want.push_back("c4");
    EXPECT_EQ(got, want);
    ASSERT_EQ(backouts.size(), want.size());
    EXPECT_EQ(backouts[0], 1) << "its unit of work ended with the process";
    for (std::size_t i = 1; i < backouts.size(); ++i) EXPECT_EQ(backouts[i], 0) << got[i];
    Disconnect(hc);
    // Nothing of the dead unit of work is left behind on disk either.
    for (const auto& entry : std::filesystem::directory_iterator(home_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.rfind("QM1.qmdb", 0) == 0 || name == "default" || name == "errors.log") << name;
    }
  }
}

// A process is killed holding a message it got under syncpoint: at once
// after the get, while the get is still in its open transaction, or later,
// when it has been published as a claim. A connection that existed before
// gets the message back at its next get, waiting or not, with the backout
// count raised by one.
TEST_F(MultiProcessTest, KilledConsumersMessageReturnsToExistingConnectionsWithABackout) {
  struct Case {
    const char* label;
    bool published;
    MQLONG wait_ms;  // 0: no wait
  } cases[] = {
      {"killed right after the get", false, 0},
      {"killed after its get was published, get without wait", true, 0},
      {"killed after its get was published, get waiting half a second", true, 500},
  };
  MQHCONN hc = Connect();
  MQHOBJ in = Open(hc, "Q2", MQOO_INPUT_SHARED);
  MQHOBJ out = Open(hc, "Q2", MQOO_OUTPUT);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const std::string poison = std::string("poison: ") + k.label;
    ASSERT_EQ(Put(hc, out, poison), kOk);
    Signal ready;
    Child consumer([&] {
      MQHCONN c = Connect();
      MQHOBJ cin = Open(c, "Q2", MQOO_INPUT_SHARED);
      std::string body;
      if (Get(c, cin, &body, MQGMO_SYNCPOINT) != kOk || body != poison) return false;
      if (!k.published) raise(SIGKILL);  // within microseconds of the get
      MQHOBJ cout = Open(c, "Q1", MQOO_OUTPUT);
      if (Put(c, cout, "publishes the claim") != kOk) return false;
      ready.Send();
      pause();
      return true;
    });
    if (k.published) {
      ASSERT_TRUE(ready.Receive());
      ASSERT_EQ(kill(consumer.pid(), SIGKILL), 0);
    }
    EXPECT_EQ(consumer.Wait(), 128 + SIGKILL);
    MQMD md = {MQMD_DEFAULT};
    std::string body;
    EXPECT_EQ(Get(hc, in, &body, k.wait_ms ? MQGMO_WAIT : MQGMO_NO_WAIT, &md, k.wait_ms), kOk);
    EXPECT_EQ(body, poison);
    EXPECT_EQ(md.BackoutCount, 1);
    admin::ClearQueue("QM1", "Q1");
  }
  Disconnect(hc);
}

// What a killed process held stands in no one's way: the room its
// uncommitted puts took on a queue (other processes see it while it lives)
// and its exclusive open.
TEST_F(MultiProcessTest, KilledProcessesUncommittedPutsAndExclusiveOpenAreReleased) {
  QueueInfo ten;
  ten.name = "TEN";
  ten.max_depth = 10;
  admin::DefineQueue("QM1", ten);
  Signal ready;
  Child holder([&] {
    MQHCONN c = Connect();
    MQHOBJ cout = Open(c, "TEN", MQOO_OUTPUT);
    for (int i = 0; i < 8; ++i)
      if (Put(c, cout, "uncommitted", MQPMO_SYNCPOINT) != kOk) return false;
    Open(c, "Q1", MQOO_INPUT_EXCLUSIVE);
    ready.Send();
    pause();
    return true;
  });
  ASSERT_TRUE(ready.Receive());
  MQHCONN hc = Connect();
  MQHOBJ out = Open(hc, "TEN", MQOO_OUTPUT);
  EXPECT_EQ(Put(hc, out, "1"), kOk);
  EXPECT_EQ(Put(hc, out, "2", MQPMO_SYNCPOINT), kOk);
  EXPECT_EQ(Put(hc, out, "3"), Failed(MQRC_Q_FULL));
  auto open_input = [&] {
    MQOD od = {MQOD_DEFAULT};
    std::memcpy(od.ObjectName, "Q1", 2);
    MQHOBJ ho = MQHO_UNUSABLE_HOBJ;
    Result r;
    MQOPEN(hc, &od, MQOO_INPUT_SHARED, &ho, &r.cc, &r.rc);
    if (r == kOk) MQCLOSE(hc, &ho, MQCO_NONE, &r.cc, &r.rc);
    return r;
  };
  EXPECT_EQ(open_input(), Failed(MQRC_OBJECT_IN_USE));
  ASSERT_EQ(kill(holder.pid(), SIGKILL), 0);
  EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
  EXPECT_EQ(open_input(), kOk);
  for (int i = 3; i <= 10; ++i) EXPECT_EQ(Put(hc, out, std::to_string(i)), kOk) << i;
  EXPECT_EQ(Put(hc, out, "11"), Failed(MQRC_Q_FULL));
  EXPECT_EQ(Commit(hc), kOk);
  EXPECT_EQ(Depth("TEN"), 10);
  Disconnect(hc);
}

// Processes putting under syncpoint to a queue with a depth limit, each until
// the queue is full, in units of work that overlap: together they store
// exactly the limit -- no commit passes it, and no put is refused while there
// is room.
TEST_F(MultiProcessTest, RacingSyncpointPuttersStopExactlyAtTheDepthLimit) {
  constexpr int kLimit = 120;
  QueueInfo limited;
  limited.name = "LIMITED";
  limited.max_depth = kLimit;
  admin::DefineQueue("QM1", limited);
  Signal go;
  auto putter = [&](int id) {
    return [=, this, &go] {
      MQHCONN hc = Connect();
      MQHOBJ ho = Open(hc, "LIMITED", MQOO_OUTPUT);
      if (!go.Receive()) return false;
      int committed = 0, pending = 0;
      for (int i = 0; i <= kLimit; ++i) {
        Result r = Put(hc, ho, std::to_string(id) + "-" + std::to_string(i), MQPMO_SYNCPOINT);
        if (r == Failed(MQRC_Q_FULL)) break;
        if (r != kOk) return false;
        if (++pending == 4 + 3 * id) {  // each its own rhythm
          usleep(2000);                 // the others' units of work are open meanwhile
          if (Commit(hc) != kOk) return false;
          committed += pending;
          pending = 0;
        }
      }
      if (Commit(hc) != kOk) return false;
      committed += pending;
      std::ofstream(home_ + "/committed-" + std::to_string(id)) << committed << '\n';
      return true;
    };
  };
  std::vector<std::unique_ptr<Child>> children;
  for (int id = 0; id < 3; ++id) children.push_back(std::make_unique<Child>(putter(id)));
  for (int i = 0; i < 3; ++i) go.Send();
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
  int committed = 0;
  for (int id = 0; id < 3; ++id) {
    int n = -1;
    std::ifstream(home_ + "/committed-" + std::to_string(id)) >> n;
    EXPECT_GE(n, 0) << "putter " << id;
    committed += n;
  }
  EXPECT_EQ(committed, kLimit);
  EXPECT_EQ(Depth("LIMITED"), kLimit);
}

// The puts of a unit of work cost the process little memory, whatever their
// size: a child allowed 64 MiB more than it has puts and commits twice that.
// (The address sanitizer's own allocations break the count; skipped there.)
TEST_F(MultiProcessTest, UnitOfWorkLargerThanTheProcessMayAllocateCommits) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory limits do not hold under the address sanitizer";
#endif
  constexpr int kPuts = 128;
  Child putter([&] {
    std::ifstream status("/proc/self/status");
    long data_kib = -1;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmData:", 0) == 0) data_kib = std::stol(line.substr(7));
    if (data_kib < 0) return false;
    const rlim_t limit = static_cast<rlim_t>(data_kib) * 1024 + (64 << 20);
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_DATA, &rl) != 0) return false;
    MQHCONN hc = Connect();
    MQHOBJ out = Open(hc, "Q1", MQOO_OUTPUT);
    const std::string body(1 << 20, 'b');
    for (int i = 0; i < kPuts; ++i)
      if (Put(hc, out, body, MQPMO_SYNCPOINT) != kOk) return false;
    return Commit(hc) == kOk;
  });
  EXPECT_EQ(putter.Wait(), 0);
  EXPECT_EQ(Depth("Q1"), kPuts);
}

TEST_F(MultiProcessTest, RacingPuttersStopExactlyAtTheDepthLimit) {
  constexpr int kLimit = 90;
  QueueInfo limited;
  limited.name = "LIMITED";
  limited.max_depth = kLimit;
  admin::DefineQueue("QM1", limited);
  Signal go;
  auto putter = [&](int id) {
    return [=, this, &go] {
      MQHCONN hc = Connect();
      MQHOBJ ho = Open(hc, "LIMITED", MQOO_OUTPUT);
      if (!go.Receive()) return false;
      int stored = 0;
      for (;;) {
        MQMD md = {MQMD_DEFAULT};
        md.Priority = (id * 3 + stored) % 10;  // every priority, from every process
        Result r = Put(hc, ho, std::to_string(id) + "-" + std::to_string(stored), MQPMO_NO_SYNCPOINT, &md);
        if (r == Failed(MQRC_Q_FULL)) break;
        if (r != kOk || stored > kLimit) return false;
        ++stored;
        usleep(300);  // lets the processes' puts interleave
      }
      std::ofstream(home_ + "/stored-" + std::to_string(id)) << stored << '\n';
      return true;
    };
  };
  std::vector<std::unique_ptr<Child>> children;
  for (int id = 0; id < 3; ++id) children.push_back(std::make_unique<Child>(putter(id)));
  for (int i = 0; i < 3; ++i) go.Send();
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
  int stored = 0;
  for (int id = 0; id < 3; ++id) {
    int n = -1;
    std::ifstream(home_ + "/stored-" + std::to_string(id)) >> n;
    EXPECT_GE(n, 0) << "putter " << id;
    stored += n;
  }
  EXPECT_EQ(stored, kLimit);
  EXPECT_EQ(Depth("LIMITED"), kLimit);
  auto left = Drain("LIMITED");
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()).size(), std::size_t{kLimit});
}

TEST_F(MultiProcessTest, ConcurrentPuttersAndGettersLoseAndDuplicateNothing) {
  constexpr int kPerPutter = 300;
  auto putter = [&](int id, bool syncpoint) {
    return [=] {
      MQHCONN hc = Connect();
      MQHOBJ ho = Open(hc, "Q1", MQOO_OUTPUT);
      for (int i = 0; i < kPerPutter; ++i) {
        std::string text = "p" + std::to_string(id) + "-" + std::to_string(i);
        if (Put(hc, ho, text, syncpoint ? MQPMO_SYNCPOINT : MQPMO_NO_SYNCPOINT) != kOk) return false;
        if (syncpoint && i % 10 == 9 && Commit(hc) != kOk) return false;
      }
      return Commit(hc) == kOk;
    };
  };
  // Getters record what they took in their own file; one works in units of
  // work and backs some out, which must only delay those messages.
  auto getter = [&](int id, bool syncpoint) {
    return [=, this] {
      MQHCONN hc = Connect();
      MQHOBJ ho = Open(hc, "Q1", MQOO_INPUT_SHARED);
      std::ofstream log(home_ + "/got-" + std::to_string(id));
      std::vector<std::string> batch;
      int units = 0;
      std::string body;
      for (;;) {
        Result r = Get(hc, ho, &body, MQGMO_WAIT | (syncpoint ? MQGMO_SYNCPOINT : MQGMO_NO_SYNCPOINT), nullptr, 1500);
        if (r == Failed(MQRC_NO_MSG_AVAILABLE)) break;
        if (r != kOk) return false;
        if (!syncpoint) {
          log << body << '\n';
          continue;
        }
        batch.push_back(body);
        if (batch.size() == 5) {
          if (++units % 4 == 0) {
            if (Back(hc) != kOk) return false;
          } else {
            if (Commit(hc) != kOk) return false;
            for (const auto& b : batch) log << b << '\n';
          }
          batch.clear();
        }
      }
      if (Commit(hc) != kOk) return false;
      for (const auto& b : batch) log << b << '\n';
      return static_cast<bool>(log.flush());
    };
  };
  std::vector<std::unique_ptr<Child>> children;
  children.push_back(std::make_unique<Child>(getter(0, false)));
  children.push_back(std::make_unique<Child>(getter(1, true)));
  children.push_back(std::make_unique<Child>(putter(0, false)));
  children.push_back(std::make_unique<Child>(putter(1, true)));
  children.push_back(std::make_unique<Child>(putter(2, false)));
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);

  std::map<std::string, int> seen;
  for (int id = 0; id < 2; ++id) {
    std::ifstream in(home_ + "/got-" + std::to_string(id));
    for (std::string line; std::getline(in, line);) ++seen[line];
  }
  for (const auto& left : Drain("Q1")) ++seen[left];
  int missing = 0, duplicated = 0;
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < kPerPutter; ++i) {
      int n = seen["p" + std::to_string(p) + "-" + std::to_string(i)];
      missing += n == 0;
      duplicated += n > 1;
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(seen.size(), 3u * kPerPutter) << "unexpected messages";
  EXPECT_EQ(Depth("Q1"), 0);
}

}  // namespace
}  // namespace vexamq::testing
