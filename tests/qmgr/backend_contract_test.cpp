// The contract every backend keeps, run against each backend through the
// internal Connection interface: storage round trip, ordering, browse
// cursors, matching, units of work seen from a second connection, waiting;
// and, through a backend that fails chosen calls, what a failed put, get or
// commit leaves behind.
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "faulty_backend.h"
#include "qm_fixture.h"
#include "qmgr/backend.h"
#include "qmgr/errors.h"

namespace vexamq::testing {
namespace {

struct BackendCase {
  const char* name;
  std::function<Backend&()> backend;
  // Damages the stored descriptor of queue manager QM1's message with this
  // id, as a fault of the storage would.
  std::function<void(const MQBYTE24& msg_id)> damage;
  FaultyBackend* faults = nullptr;  // set when the backend can fail calls on demand
};

// Test names and failure messages show the backend's name.
void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.name; }

// The local backend behind the fault injector, which passes everything while
// nothing is armed.
FaultyBackend& FaultyLocal() {
  static FaultyBackend backend(LocalBackend());
  return backend;
}

class BackendContract : public QmTest, public ::testing::WithParamInterface<BackendCase> {
 protected:
  void TearDown() override {
    if (GetParam().faults) GetParam().faults->Disarm();
    QmTest::TearDown();
  }

  std::unique_ptr<Connection> Conn() { return GetParam().backend().Connect("QM1"); }

  static MQMD Md(MQLONG priority, char correl = 0, MQLONG persistence = MQPER_NOT_PERSISTENT) {
    MQMD md = {MQMD_DEFAULT};
    md.Version = MQMD_VERSION_2;
    md.Priority = priority;
    md.Persistence = persistence;
    NewMessageIdForTest(md.MsgId);
    md.CorrelId[0] = static_cast<MQBYTE>(correl);
    return md;
  }

  static void NewMessageIdForTest(MQBYTE24& id) {
    static std::uint32_t n = 0;
    std::memset(id, 0, sizeof id);
    ++n;
    std::memcpy(id, &n, sizeof n);
  }

  static void PutText(Connection& c, const QueueInfo& q, const std::string& text, MQMD md, bool syncpoint = false) {
    c.Put(q, md, text.data(), text.size(), syncpoint);
  }

  // Removes one message (or browses); returns its body, or "" when none.
  static std::string Take(Connection& c, const QueueInfo& q, GetRequest req = {}, MQMD* md = nullptr) {
    if (req.buffer_length == 0) req.buffer_length = 1 << 20;
    BrowseCursor cursor;
    GetResult result;
    if (!c.Get(q, req, cursor, result)) return "";
    if (md) *md = result.md;
    return std::string(result.body.begin(), result.body.end());
  }
};

TEST_P(BackendContract, UnknownQueueIsRefused) {
  auto c = Conn();
  try {
    c->OpenQueue("NOPE");
    FAIL() << "opened a queue that does not exist";
  } catch (const MqError& e) {
    EXPECT_EQ(e.reason(), MQRC_UNKNOWN_OBJECT_NAME);
  }
}

TEST_P(BackendContract, StoresDescriptorAndBodyExactly) {
  auto c = Conn();
  QueueInfo q = c->OpenQueue("Q1");
  std::string big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // Descriptors of every texture: typical, runs of the coding's escape byte,
  // and noise.
  MQMD typical = Md(3, 'C');
  std::memcpy(typical.ApplIdentityData, "with \0 bytes", 12);
  MQMD escapes = Md(5, 'E');
  std::memset(reinterpret_cast<unsigned char*>(&escapes) + 96, 0xFF, sizeof escapes - 96);
  escapes.ReplyToQ[7] = '\x01';
  MQMD noise = Md(7, 'N');
  std::uint32_t x = 12345;
  for (std::size_t i = 96; i < sizeof noise; ++i) {
    x = x * 1103515245 + 12345;
    reinterpret_cast<unsigned char*>(&noise)[i] = static_cast<unsigned char>(x >> 24);
  }
  noise.Priority = 7;
  for (const MQMD& md : {typical, escapes, noise}) {
    for (const std::string& body : {std::string(), std::string("\0\1\2", 3), big}) {
      PutText(*c, q, body, md);
      MQMD got;
      EXPECT_EQ(Take(*c, q, {}, &got), body);
      got.BackoutCount = md.BackoutCount;  // kept apart from the stored descriptor
      EXPECT_EQ(std::memcmp(&got, &md, sizeof md), 0) << "descriptor changed in storage";
    }
  }
}

TEST_P(BackendContract, PriorityOrderThenFirstInFirstOut) {
  auto c = Conn();
  QueueInfo q = c->OpenQueue("Q1");
  const std::pair<const char*, MQLONG> puts[] = {{"a0", 0}, {"b5", 5}, {"c0", 0}, {"d9", 9}, {"e5", 5}};
  for (auto [text, prio] : puts) PutText(*c, q, text, Md(prio));
  std::string order;
  for (std::string s; !(s = Take(*c, q)).empty();) order += s + " ";
  EXPECT_EQ(order, "d9 b5 e5 a0 c0 ");
}

TEST_P(BackendContract, BrowseCursorsWalkWithoutRemoving) {
  auto c = Conn();
  QueueInfo q = c->OpenQueue("Q1");
  for (auto [text, prio] : {std::pair{"low", 1}, std::pair{"high", 8}, std::pair{"low2", 1}})
    PutText(*c, q, text, Md(prio));
  auto browse = [&](BrowseCursor& cursor, GetMode mode) {
    GetRequest req;
    req.mode = mode;
    req.buffer_length = 100;
    GetResult r;
    return c->Get(q, req, cursor, r) ? std::string(r.body.begin(), r.body.end()) : std::string("<none>");
  };
  BrowseCursor one, two;
  EXPECT_EQ(browse(one, GetMode::kBrowseFirst), "high");
  EXPECT_EQ(browse(one, GetMode::kBrowseNext), "low");
  EXPECT_EQ(browse(two, GetMode::kBrowseNext), "high");  // next without first starts at the top
  EXPECT_EQ(browse(one, GetMode::kBrowseNext), "low2");
  EXPECT_EQ(browse(one, GetMode::kBrowseNext), "<none>");
  // A message arriving later is found by the same cursor, even after the
  // queue has been emptied (ids must keep growing).
  while (!Take(*c, q).empty()) {
  }
  PutText(*c, q, "late", Md(0));
  EXPECT_EQ(browse(one, GetMode::kBrowseNext), "late");
  EXPECT_EQ(Depth("Q1"), 1);
}

TEST_P(BackendContract, MatchesMessageAndCorrelationIds) {
  auto c = Conn();
  QueueInfo q = c->OpenQueue("Q1");
  MQMD first = Md(0, 'X'), second = Md(0, 'Y'), third = Md(0, 'X');
  PutText(*c, q, "1", first);
  PutText(*c, q, "2", second);
  PutText(*c, q, "3", third);
  GetRequest by_correl;
  by_correl.match_correl_id = true;
  std::memcpy(by_correl.correl_id, second.CorrelId, 24);
  EXPECT_EQ(Take(*c, q, by_correl), "2");
  EXPECT_EQ(Take(*c, q, by_correl), "");
  GetRequest by_both;
  by_both.match_msg_id = by_both.match_correl_id = true;
  std::memcpy(by_both.msg_id, third.MsgId, 24);
  std::memcpy(by_both.correl_id, third.CorrelId, 24);
  EXPECT_EQ(Take(*c, q, by_both), "3");
  std::memcpy(by_both.msg_id, second.MsgId, 24);  // right id, wrong correl
  EXPECT_EQ(Take(*c, q, by_both), "");
  EXPECT_EQ(Take(*c, q), "1");
}

TEST_P(BackendContract, TooSmallBufferLeavesTheMessageUnlessAccepted) {
  auto c = Conn();
  QueueInfo q = c->OpenQueue("Q1");
  PutText(*c, q, "0123456789", Md(0));
  GetRequest req;
  req.buffer_length = 4;
  BrowseCursor cursor;
  GetResult r;
  ASSERT_TRUE(c->Get(q, req, cursor, r));
  EXPECT_FALSE(r.removed);
  EXPECT_EQ(r.body.size(), 10u);
  EXPECT_EQ(Depth("Q1"), 1);
  req.accept_truncated = true;
  ASSERT_TRUE(c->Get(q, req, cursor, r));
  EXPECT_TRUE(r.removed);
  EXPECT_EQ(Depth("Q1"), 0);
}

TEST_P(BackendContract, SyncpointPutsAreInvisibleUntilCommit) {
  auto mine = Conn();
  auto other = Conn();
  QueueInfo q = mine->OpenQueue("Q1");
  QueueInfo oq = other->OpenQueue("Q1");
  PutText(*mine, q, "p1", Md(0), true);
  PutText(*mine, q, "p2", Md(0, 0, MQPER_PERSISTENT), true);
  EXPECT_TRUE(mine->InUnitOfWork());
  EXPECT_EQ(Take(*other, oq), "");
  EXPECT_EQ(Depth("Q1"), 0);
  mine->Commit();
  EXPECT_FALSE(mine->InUnitOfWork());
  EXPECT_EQ(Take(*other, oq), "p1");
  PutText(*mine, q, "gone", Md(0), true);
  mine->Backout();
  EXPECT_EQ(Take(*other, oq), "p2");
  EXPECT_EQ(Take(*other, oq), "");
}

TEST_P(BackendContract, SyncpointGetsHideAtOnceAndReturnOnBackout) {
  auto mine = Conn();
  auto other = Conn();
  QueueInfo q = mine->OpenQueue("Q1");
  QueueInfo oq = other->OpenQueue("Q1");
  PutText(*mine, q, "m1", Md(0));
  PutText(*mine, q, "m2", Md(0, 0, MQPER_PERSISTENT));
  GetRequest under;
  under.syncpoint = true;
  EXPECT_EQ(Take(*mine, q, under), "m1");
  EXPECT_EQ(Take(*other, oq, {}), "m2");  // m1 is out of view, m2 is next
  EXPECT_EQ(Depth("Q1"), 1);              // m1 is still committed
  mine->Backout();
  MQMD md;
  EXPECT_EQ(Take(*other, oq, under, &md), "m1");
  EXPECT_EQ(md.BackoutCount, 1);
  other->Commit();
  EXPECT_EQ(Depth("Q1"), 0);
  other->Backout();  // nothing left to undo
  EXPECT_EQ(Take(*mine, q), "");
}

TEST_P(BackendContract, SyncpointIfPersistentOnlyHoldsPersistentMessages) {
  auto c = Conn();
  QueueInfo q = c->OpenQueue("Q1");
  PutText(*c, q, "plain", Md(0));
  PutText(*c, q, "kept", Md(0, 0, MQPER_PERSISTENT));
  GetRequest req;
  req.syncpoint_if_persistent = true;
  EXPECT_EQ(Take(*c, q, req), "plain");
  EXPECT_EQ(Take(*c, q, req), "kept");
  c->Backout();
  EXPECT_EQ(Take(*c, q), "kept");
  EXPECT_EQ(Take(*c, q), "");
}

TEST_P(BackendContract, CommitOnADeletedQueueBacksOut) {
  auto c = Conn();
  QueueInfo q1 = c->OpenQueue("Q1");
  QueueInfo q2 = c->OpenQueue("Q2");
  PutText(*c, q2, "held", Md(0));
  GetRequest under;
  under.syncpoint = true;
  EXPECT_EQ(Take(*c, q2, under), "held");
  PutText(*c, q1, "orphan", Md(0), true);
  admin::DeleteQueue("QM1", "Q1");
  try {
    c->Commit();
    FAIL() << "commit succeeded although its queue was deleted";
  } catch (const MqError& e) {
    EXPECT_EQ(e.reason(), MQRC_BACKED_OUT);
  }
  EXPECT_FALSE(c->InUnitOfWork());
  MQMD md;
  EXPECT_EQ(Take(*c, q2, {}, &md), "held");
  EXPECT_EQ(md.BackoutCount, 1);
}

// Keys must keep growing whichever way messages leave: a get by id taking
// the newest message of its priority, a get under syncpoint that is later
// backed out while new messages arrive, a cleared queue.
TEST_P(BackendContract, RemovedMessagesNeverLendTheirPlaceToNewOnes) {
  auto c = Conn();
  QueueInfo q = c->OpenQueue("Q1");
  MQMD a = Md(5), b = Md(5);
  PutText(*c, q, "a", a);
  PutText(*c, q, "b", b);
  BrowseCursor cursor;
  GetRequest browse;
  browse.mode = GetMode::kBrowseNext;
  browse.buffer_length = 100;
  GetResult r;
  ASSERT_TRUE(c->Get(q, browse, cursor, r));
  ASSERT_TRUE(c->Get(q, browse, cursor, r));  // the cursor rests on b
  GetRequest by_id;
  by_id.match_msg_id = true;
  std::memcpy(by_id.msg_id, b.MsgId, 24);
  EXPECT_EQ(Take(*c, q, by_id), "b");
  MQMD cmd = Md(5);
  PutText(*c, q, "c", cmd);
  ASSERT_TRUE(c->Get(q, browse, cursor, r));
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "c") << "a new message hid behind the cursor";

  // c is claimed under syncpoint (the put outside syncpoint publishes the
  // claim), d arrives, and c returns on backout ahead of d.
  GetRequest under = by_id;
  under.syncpoint = true;
  std::memcpy(under.msg_id, cmd.MsgId, 24);
  EXPECT_EQ(Take(*c, q, under), "c");
  PutText(*c, q, "d", Md(5));
  c->Backout();
  std::string order;
  for (std::string s; !(s = Take(*c, q)).empty();) order += s;
  EXPECT_EQ(order, "acd");

  PutText(*c, q, "e", Md(5));
  admin::ClearQueue("QM1", "Q1");
  PutText(*c, q, "f", Md(5));
  ASSERT_TRUE(c->Get(q, browse, cursor, r));
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "f");
  EXPECT_EQ(Depth("Q1"), 1);
}

// The depth limit counts messages of every priority, from every connection,
// and those got under a unit of work not yet committed.
TEST_P(BackendContract, DepthLimitCountsEveryPriorityAndUnfinishedGets) {
  auto c = Conn();
  auto other = Conn();
  QueueInfo q = c->OpenQueue("SMALL");
  QueueInfo oq = other->OpenQueue("SMALL");
  auto full = [&](Connection& conn, const QueueInfo& queue, MQLONG priority, bool syncpoint) {
    try {
      PutText(conn, queue, "x", Md(priority), syncpoint);
      return false;
    } catch (const MqError& e) {
      EXPECT_EQ(e.reason(), MQRC_Q_FULL);
      return true;
    }
  };
  PutText(*c, q, "p1", Md(1));
  PutText(*other, oq, "p8", Md(8));
  EXPECT_TRUE(full(*c, q, 4, false));  // the other connection's put counts
  EXPECT_TRUE(full(*c, q, 4, true));
  EXPECT_TRUE(full(*other, oq, 0, false));
  EXPECT_TRUE(full(*other, oq, 9, false));
  GetRequest under;
  under.syncpoint = true;
  EXPECT_EQ(Take(*c, q, under), "p8");
  EXPECT_TRUE(full(*c, q, 8, true));
  EXPECT_TRUE(full(*other, oq, 4, false));
  EXPECT_EQ(Depth("SMALL"), 2);
  c->Commit();
  EXPECT_EQ(Depth("SMALL"), 1);
  EXPECT_FALSE(full(*other, oq, 4, false));
  EXPECT_TRUE(full(*other, oq, 4, false));
  EXPECT_EQ(Take(*c, q), "x");
  EXPECT_EQ(Take(*c, q), "p1");
}

// Uncommitted puts count toward the depth limit wherever they wait, from
// every connection, exactly: the put that would pass the limit is refused,
// none before it (room a connection set aside for puts it has not made is
// not lost to the others).
TEST_P(BackendContract, DepthLimitCountsOtherConnectionsUncommittedPuts) {
  QueueInfo ten;
  ten.name = "TEN";
  ten.max_depth = 10;
  admin::DefineQueue("QM1", ten);
  auto a = Conn();
  auto b = Conn();
  QueueInfo qa = a->OpenQueue("TEN");
  QueueInfo qb = b->OpenQueue("TEN");
  auto put = [&](Connection& c, const QueueInfo& q, bool syncpoint) -> MQLONG {
    try {
      PutText(c, q, "x", Md(0), syncpoint);
      return MQRC_NONE;
    } catch (const MqError& e) {
      return e.reason();
    }
  };
  for (int i = 0; i < 8; ++i) ASSERT_EQ(put(*a, qa, true), MQRC_NONE) << i;
  EXPECT_EQ(put(*b, qb, false), MQRC_NONE);
  EXPECT_EQ(put(*b, qb, true), MQRC_NONE);
  EXPECT_EQ(put(*b, qb, false), MQRC_Q_FULL);
  EXPECT_EQ(put(*b, qb, true), MQRC_Q_FULL);
  EXPECT_EQ(put(*a, qa, true), MQRC_Q_FULL);
  EXPECT_EQ(put(*a, qa, false), MQRC_Q_FULL);
  a->Backout();
  b->Commit();
  EXPECT_EQ(Depth("TEN"), 2);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(put(*b, qb, i % 2 == 0), MQRC_NONE) << i;
  EXPECT_EQ(put(*a, qa, false), MQRC_Q_FULL);
  b->Commit();
  EXPECT_EQ(Depth("TEN"), 10);

  // A few uncommitted puts, then the other connection fills the rest.
  admin::ClearQueue("QM1", "TEN");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(put(*a, qa, true), MQRC_NONE) << i;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(put(*b, qb, false), MQRC_NONE) << i;
  EXPECT_EQ(put(*b, qb, false), MQRC_Q_FULL);
  EXPECT_EQ(put(*a, qa, true), MQRC_Q_FULL);
  a->Commit();
  EXPECT_EQ(Depth("TEN"), 10);
}

// An expired message is never returned by a get or a browse and leaves the
// queue once a get, a browse or a put to the full queue comes across it; the
// Expiry of a message returned is the time it has left (rounded up, never
// more than it was put with). Expiry counts from the put, also under
// syncpoint; a message claimed by a unit of work expires all the same.
TEST_P(BackendContract, ExpiredMessagesAreNeverReturnedAndLeaveTheQueue) {
  auto c = Conn();
  auto other = Conn();
  QueueInfo q1 = c->OpenQueue("Q1");
  QueueInfo q2 = c->OpenQueue("Q2");
  QueueInfo small = c->OpenQueue("SMALL");
  QueueInfo oq2 = other->OpenQueue("Q2");
  auto with_expiry = [](MQLONG expiry) {
    MQMD md = Md(0);
    md.Expiry = expiry;
    return md;
  };
  PutText(*c, q1, "brief", with_expiry(2));
  PutText(*c, q1, "lasting", with_expiry(600));
  PutText(*c, q1, "forever", Md(0));
  PutText(*c, q1, "brief under syncpoint", with_expiry(2), true);
  PutText(*c, q2, "claimed", with_expiry(3));
  GetRequest under;
  under.syncpoint = true;
  EXPECT_EQ(Take(*other, oq2, under), "claimed");
  PutText(*c, small, "s1", with_expiry(2));
  PutText(*c, small, "s2", with_expiry(2));
  {
    // Just put: the whole minute left, give or take a tenth.
    GetRequest browse;
    browse.mode = GetMode::kBrowseFirst;
    browse.match_msg_id = true;
    MQMD lasting = with_expiry(600);
    PutText(*c, q2, "probe", lasting);
    std::memcpy(browse.msg_id, lasting.MsgId, sizeof browse.msg_id);
    MQMD md;
    EXPECT_EQ(Take(*c, q2, browse, &md), "probe");
    EXPECT_GE(md.Expiry, 599);
    EXPECT_LE(md.Expiry, 600);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // past the 0.3 s, far from the minute
  c->Commit();
  other->Backout();

  // Browsing passes over the expired messages and they leave the depth.
  GetRequest browse;
  browse.mode = GetMode::kBrowseNext;
  browse.buffer_length = 100;
  BrowseCursor cursor;
  std::string seen;
  std::vector<MQLONG> expiries;
  for (int i = 0; i < 10; ++i) {
    GetResult r;
    if (!c->Get(q1, browse, cursor, r)) break;
    seen += std::string(r.body.begin(), r.body.end()) + " ";
    expiries.push_back(r.md.Expiry);
  }
  EXPECT_EQ(seen, "lasting forever ");
  ASSERT_EQ(expiries.size(), 2u);
  EXPECT_LE(expiries[0], 595) << "half a second spent on the queue";
  EXPECT_GE(expiries[0], 300);
  EXPECT_EQ(expiries[1], MQEI_UNLIMITED);
  EXPECT_EQ(Depth("Q1"), 2);
  EXPECT_EQ(Take(*c, q1), "lasting");
  EXPECT_EQ(Take(*c, q1), "forever");
  EXPECT_EQ(Take(*c, q1), "");

  // The claimed message came back expired: gets never see it.
  EXPECT_EQ(Take(*c, q2), "probe");
  EXPECT_EQ(Take(*other, oq2, under), "");
  EXPECT_EQ(Depth("Q2"), 0);

  // A full queue of expired messages takes new ones, under syncpoint too.
  EXPECT_EQ(Depth("SMALL"), 2);
  PutText(*c, small, "fresh", Md(0));
  PutText(*c, small, "fresh under syncpoint", Md(0), true);
  c->Commit();
  EXPECT_EQ(Take(*c, small), "fresh");
  EXPECT_EQ(Take(*c, small), "fresh under syncpoint");
}

// An input open excludes every other input open while it is exclusive, and
// an exclusive one is refused while any is open -- by this connection or
// another; MQOO_INPUT_AS_Q_DEF follows the queue's default. Output and browse
// opens do not count; closing, or the connection's end, releases the open.
TEST_P(BackendContract, ExclusiveInputOpensKeepOtherInputOpensOut) {
  QueueInfo exclusive_queue;
  exclusive_queue.name = "EXCL";
  exclusive_queue.def_input_open = MQOO_INPUT_EXCLUSIVE;
  admin::DefineQueue("QM1", exclusive_queue);
  auto a = Conn();
  auto b = Conn();
  auto in_use = [](Connection& c, const char* queue, MQLONG options) {
    try {
      c.CloseQueue(c.OpenQueue(queue, options));
      return false;
    } catch (const MqError& e) {
      EXPECT_EQ(e.reason(), MQRC_OBJECT_IN_USE);
      return true;
    }
  };
  QueueInfo held = a->OpenQueue("Q1", MQOO_INPUT_EXCLUSIVE);
  EXPECT_TRUE(in_use(*b, "Q1", MQOO_INPUT_SHARED));
  EXPECT_TRUE(in_use(*b, "Q1", MQOO_INPUT_AS_Q_DEF));
  EXPECT_TRUE(in_use(*b, "Q1", MQOO_INPUT_EXCLUSIVE));
  EXPECT_TRUE(in_use(*a, "Q1", MQOO_INPUT_SHARED)) << "the same connection counts too";
  EXPECT_FALSE(in_use(*b, "Q1", MQOO_OUTPUT | MQOO_BROWSE));
  EXPECT_FALSE(in_use(*b, "Q2", MQOO_INPUT_EXCLUSIVE)) << "another queue";
  a->CloseQueue(held);

  QueueInfo shared1 = a->OpenQueue("Q1", MQOO_INPUT_SHARED);
  QueueInfo shared2 = b->OpenQueue("Q1", MQOO_INPUT_AS_Q_DEF);
  EXPECT_TRUE(in_use(*b, "Q1", MQOO_INPUT_EXCLUSIVE));
  a->CloseQueue(shared1);
  EXPECT_TRUE(in_use(*a, "Q1", MQOO_INPUT_EXCLUSIVE));
  b->CloseQueue(shared2);
  EXPECT_FALSE(in_use(*a, "Q1", MQOO_INPUT_EXCLUSIVE));

  // The queue's default decides what MQOO_INPUT_AS_Q_DEF asks for.
  QueueInfo by_default = a->OpenQueue("EXCL", MQOO_INPUT_AS_Q_DEF);
  EXPECT_EQ(by_default.def_input_open, MQOO_INPUT_EXCLUSIVE);
  EXPECT_TRUE(in_use(*b, "EXCL", MQOO_INPUT_AS_Q_DEF));
  EXPECT_TRUE(in_use(*b, "EXCL", MQOO_INPUT_SHARED));
  a.reset();  // the connection's end releases its opens
  QueueInfo shared = b->OpenQueue("EXCL", MQOO_INPUT_SHARED);
  auto c = Conn();
  EXPECT_FALSE(in_use(*c, "EXCL", MQOO_INPUT_SHARED));
  EXPECT_TRUE(in_use(*c, "EXCL", MQOO_INPUT_AS_Q_DEF));
  b->CloseQueue(shared);
}

// A unit of work holds at most the queue manager's maximum of uncommitted
// messages, puts and gets together; the call past it is refused and the unit
// of work carries on as it was.
TEST_P(BackendContract, UnitOfWorkStopsAtTheMostUncommittedMessages) {
  auto refused = [](auto&& call) {
    try {
      call();
      return false;
    } catch (const MqError& e) {
      EXPECT_EQ(e.reason(), MQRC_SYNCPOINT_LIMIT_REACHED);
      return true;
    }
  };
  GetRequest under;
  under.syncpoint = true;
  GetRequest if_persistent;
  if_persistent.syncpoint_if_persistent = true;

  admin::CreateQueueManager("QM3", false, 3);
  QueueInfo q3;
  q3.name = "Q";
  admin::DefineQueue("QM3", q3);
  auto c = GetParam().backend().Connect("QM3");
  auto other = GetParam().backend().Connect("QM3");
  QueueInfo q = c->OpenQueue("Q");
  PutText(*c, q, "kept", Md(0, 0, MQPER_PERSISTENT));
  PutText(*c, q, "u1", Md(0), true);
  EXPECT_EQ(Take(*c, q, under), "kept");
  PutText(*c, q, "u2", Md(0), true);
  EXPECT_TRUE(refused([&] { PutText(*c, q, "u3", Md(0), true); }));
  EXPECT_TRUE(refused([&] { Take(*c, q, under); }));
  PutText(*c, q, "outside", Md(0, 0, MQPER_PERSISTENT));  // outside the unit of work: not counted
  EXPECT_TRUE(refused([&] { Take(*c, q, if_persistent); }));
  c->Commit();
  QueueInfo oq = other->OpenQueue("Q");
  std::string order;
  for (std::string s; !(s = Take(*other, oq)).empty();) order += s + " ";
  EXPECT_EQ(order, "outside u1 u2 ");
  for (const char* text : {"b1", "b2", "b3"}) PutText(*c, q, text, Md(0), true);
  EXPECT_TRUE(refused([&] { PutText(*c, q, "b4", Md(0), true); }));
  c->Backout();
  EXPECT_EQ(Take(*other, oq), "");

  // Without a maximum of its own a queue manager allows 10000.
  auto d = Conn();
  QueueInfo q1 = d->OpenQueue("Q1");
  for (int i = 0; i < 10000; ++i) PutText(*d, q1, "x", Md(0), true);
  EXPECT_TRUE(refused([&] { PutText(*d, q1, "x", Md(0), true); }));
  d->Backout();
  EXPECT_EQ(Depth("Q1"), 0);
}

// Puts under syncpoint of every size: many small ones wait in memory, large
// ones past it in a file, in between the two. Commit stores them in order,
// byte for byte; backout leaves nothing.
TEST_P(BackendContract, LargeUnitsOfWorkCommitInOrderOrBackOutWhole) {
  auto c = Conn();
  auto other = Conn();
  QueueInfo q1 = c->OpenQueue("Q1");
  QueueInfo q2 = c->OpenQueue("Q2");
  auto body = [](int i) {
    std::size_t size = i % 5 == 0 ? (std::size_t{3} << 20) + i : 200 + i;  // some larger than what memory holds
    std::string b(size, '\0');
    for (std::size_t k = 0; k < size; ++k) b[k] = static_cast<char>(k * 31 + i);
    return b;
  };
  constexpr int kCount = 40;
  for (int i = 0; i < kCount; ++i)
    PutText(*c, i % 2 ? q2 : q1, body(i), Md(i % 3 == 0 ? 7 : 2, 0, i % 4 ? MQPER_NOT_PERSISTENT : MQPER_PERSISTENT),
            true);
  EXPECT_EQ(Depth("Q1"), 0);
  EXPECT_EQ(Depth("Q2"), 0);
  c->Commit();
  QueueInfo oq1 = other->OpenQueue("Q1");
  QueueInfo oq2 = other->OpenQueue("Q2");
  GetRequest big;
  big.buffer_length = 4 << 20;
  for (const QueueInfo& oq : {oq1, oq2}) {
    std::vector<int> want;  // priority 7 first, then 2, each in put order
    for (MQLONG prio : {7, 2})
      for (int i = 0; i < kCount; ++i)
        if ((oq.name == "Q2") == (i % 2 == 1) && (i % 3 == 0 ? 7 : 2) == prio) want.push_back(i);
    for (int i : want) {
      MQMD md;
      ASSERT_EQ(Take(*other, oq, big, &md), body(i)) << oq.name << " message " << i;
      EXPECT_EQ(md.Persistence, i % 4 ? MQPER_NOT_PERSISTENT : MQPER_PERSISTENT) << i;
    }
    EXPECT_EQ(Take(*other, oq, big), "") << oq.name;
  }
  for (int i = 0; i < 12; ++i) PutText(*c, q1, body(i), Md(0), true);
  c->Backout();
  EXPECT_FALSE(c->InUnitOfWork());
  EXPECT_EQ(Take(*other, oq1, big), "");
  // The connection goes on with a fresh unit of work.
  PutText(*c, q1, body(1), Md(0), true);
  c->Commit();
  EXPECT_EQ(Take(*other, oq1, big), body(1));
}

TEST_P(BackendContract, WaitingGetWakesWhenAnotherConnectionPuts) {
  auto waiter = Conn();
  QueueInfo q = waiter->OpenQueue("Q1");
  std::thread putter([&] {
    auto c = Conn();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PutText(*c, c->OpenQueue("Q1"), "wake", Md(0));
  });
  GetRequest req;
  req.wait_ms = 30000;  // only a bound against hanging
  EXPECT_EQ(Take(*waiter, q, req), "wake");
  putter.join();
}

// A get on a deleted queue answers 2052 like a put: at once without a wait,
// and as soon as the queue goes while it waits (the interval here is only a
// bound; without the notice the get would run it out and find nothing).
TEST_P(BackendContract, GetOnADeletedQueueAnswersQueueDeleted) {
  struct Case {
    const char* label;
    bool syncpoint;
    GetMode mode;
    MQLONG wait_ms;
  } cases[] = {
      {"waiting get", false, GetMode::kRemove, 20000},
      {"waiting get under syncpoint", true, GetMode::kRemove, 20000},
      {"get without wait", false, GetMode::kRemove, 0},
      {"browse", false, GetMode::kBrowseFirst, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    QueueInfo gone;
    gone.name = "GOING";
    admin::DefineQueue("QM1", gone);
    auto c = Conn();
    QueueInfo q = c->OpenQueue("GOING");
    auto other = Conn();
    QueueInfo q1 = other->OpenQueue("Q1");
    PutText(*other, q1, "elsewhere", Md(0));
    GetRequest req;
    req.syncpoint = k.syncpoint;
    req.mode = k.mode;
    req.wait_ms = k.wait_ms;
    req.buffer_length = 100;
    std::thread deleter([&] {
      if (k.wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      admin::DeleteQueue("QM1", "GOING");
    });
    if (k.wait_ms == 0) deleter.join();
    BrowseCursor cursor;
    GetResult result;
    try {
      EXPECT_FALSE(c->Get(q, req, cursor, result)) << "got a message from a deleted queue";
      ADD_FAILURE() << "the get did not notice that its queue was deleted";
    } catch (const MqError& e) {
      EXPECT_EQ(e.reason(), MQRC_Q_DELETED);
    }
    if (deleter.joinable()) deleter.join();
    // The connection works on with the queues that are left.
    EXPECT_EQ(Take(*c, c->OpenQueue("Q1")), "elsewhere");
  }
}

// A message the store can no longer read does not block its queue: a get
// sets it aside and goes on to the next one (under syncpoint too, where a
// backout does not bring it back); a browse reports it once (2101) and moves
// on.
TEST_P(BackendContract, DamagedMessageIsSetAsideByGetsAndSkippedByBrowse) {
  for (bool syncpoint : {false, true}) {
    SCOPED_TRACE(syncpoint ? "under syncpoint" : "outside syncpoint");
    admin::ClearQueue("QM1", "Q1");
    auto c = Conn();
    QueueInfo q = c->OpenQueue("Q1");
    MQMD bad = Md(0);
    PutText(*c, q, "before", Md(0));
    PutText(*c, q, "bad", bad);
    PutText(*c, q, "after", Md(0));
    GetParam().damage(bad.MsgId);

    GetRequest browse;
    browse.mode = GetMode::kBrowseNext;
    browse.buffer_length = 100;
    BrowseCursor cursor;
    std::string seen;
    for (int i = 0; i < 5; ++i) {
      GetResult r;
      try {
        if (!c->Get(q, browse, cursor, r)) break;
        seen += std::string(r.body.begin(), r.body.end()) + " ";
      } catch (const MqError& e) {
        seen += "<" + std::to_string(e.reason()) + "> ";
      }
    }
    EXPECT_EQ(seen, "before <2101> after ");

    GetRequest get;
    get.syncpoint = syncpoint;
    EXPECT_EQ(Take(*c, q, get), "before");
    EXPECT_EQ(Take(*c, q, get), "after");
    EXPECT_EQ(Take(*c, q, get), "");
    if (syncpoint) {
      c->Backout();
      EXPECT_EQ(Take(*c, q), "before");
      EXPECT_EQ(Take(*c, q), "after");
      EXPECT_EQ(Take(*c, q), "");
    }
    EXPECT_EQ(Depth("Q1"), 0) << "the damaged message is off the queue";
  }
}

// Failures a healthy store seldom gives, injected at chosen points of a unit
// of work: the failed call changes nothing, the rest of the unit of work
// carries on and commits as if the call had not been made.
class InjectedFailures : public BackendContract {
 protected:
  FaultyBackend& Faults() { return *GetParam().faults; }

  // Runs `call`, which must fail with `reason`.
  template <typename F>
  static void ExpectFailure(MQLONG reason, F&& call) {
    try {
      call();
      ADD_FAILURE() << "the armed call succeeded";
    } catch (const MqError& e) {
      EXPECT_EQ(e.reason(), reason);
    }
  }
};

TEST_P(InjectedFailures, FailedCallLeavesTheUnitOfWorkAsItWas) {
  struct Case {
    const char* label;
    Call call;
    MQLONG reason;
    bool syncpoint;
  };
  const Case cases[] = {
      {"put under syncpoint, no space", Call::kPut, MQRC_Q_SPACE_NOT_AVAILABLE, true},
      {"put outside syncpoint, storage problem", Call::kPut, MQRC_RESOURCE_PROBLEM, false},
      {"get under syncpoint, storage problem", Call::kGet, MQRC_RESOURCE_PROBLEM, true},
      {"get outside syncpoint, out of memory", Call::kGet, MQRC_STORAGE_NOT_AVAILABLE, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    admin::ClearQueue("QM1", "Q1");
    auto c = Conn();
    auto other = Conn();
    QueueInfo q = c->OpenQueue("Q1");
    QueueInfo oq = other->OpenQueue("Q1");
    PutText(*c, q, "m1", Md(0));
    PutText(*c, q, "m2", Md(0));
    PutText(*c, q, "a", Md(0), true);
    GetRequest under;
    under.syncpoint = true;
    EXPECT_EQ(Take(*c, q, under), "m1");
    Faults().Arm(k.call, k.reason);
    GetRequest get;
    get.syncpoint = k.syncpoint;
    if (k.call == Call::kPut)
      ExpectFailure(k.reason, [&] { PutText(*c, q, "failed", Md(9), k.syncpoint); });
    else
      ExpectFailure(k.reason, [&] { Take(*c, q, get); });
    EXPECT_TRUE(c->InUnitOfWork());
    EXPECT_EQ(Take(*c, q, get), "m2") << "the connection works on";
    PutText(*c, q, "b", Md(0), true);
    c->Commit();
    EXPECT_FALSE(c->InUnitOfWork());
    std::string rest;
    for (std::string s; !(s = Take(*other, oq)).empty();) rest += s + " ";
    EXPECT_EQ(rest, "a b ");
  }
}

TEST_P(InjectedFailures, FailedCommitBacksOutEveryPartOfTheUnitOfWork) {
  auto c = Conn();
  auto other = Conn();
  QueueInfo q1 = c->OpenQueue("Q1");
  QueueInfo q2 = c->OpenQueue("Q2");
  PutText(*c, q1, "held", Md(3));
  PutText(*c, q2, "claimed", Md(3, 0, MQPER_PERSISTENT));
  GetRequest under;
  under.syncpoint = true;
  GetRequest if_persistent;
  if_persistent.syncpoint_if_persistent = true;
  EXPECT_EQ(Take(*c, q1, under), "held");  // got in the open transaction
  EXPECT_EQ(Take(*c, q2, if_persistent), "claimed");
  PutText(*c, q1, "new1", Md(0), true);
  PutText(*c, q2, "new2", Md(0, 0, MQPER_PERSISTENT), true);
  Faults().Arm(Call::kCommit, MQRC_BACKED_OUT);
  ExpectFailure(MQRC_BACKED_OUT, [&] { c->Commit(); });
  EXPECT_FALSE(c->InUnitOfWork());
  EXPECT_EQ(Depth("Q1"), 1);
  EXPECT_EQ(Depth("Q2"), 1);
  QueueInfo oq1 = other->OpenQueue("Q1");
  QueueInfo oq2 = other->OpenQueue("Q2");
  MQMD md;
  EXPECT_EQ(Take(*other, oq1, {}, &md), "held");
  EXPECT_EQ(md.BackoutCount, 1);
  EXPECT_EQ(Take(*other, oq2, {}, &md), "claimed");
  EXPECT_EQ(md.BackoutCount, 1);
  EXPECT_EQ(Take(*other, oq1), "");
  EXPECT_EQ(Take(*other, oq2), "");
  // The connection goes on with a fresh unit of work.
  PutText(*c, q1, "again", Md(0), true);
  c->Commit();
  EXPECT_EQ(Take(*other, oq1), "again");
}

// The local store keeps descriptors in a packed form; one byte is too short.
void DamageLocalMessage(const MQBYTE24& msg_id) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QueueManagerPath("QM1").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE messages SET md = x'00' WHERE substr(md, 49, 24) = ?1", -1, &stmt, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(stmt, 1, msg_id, sizeof(MQBYTE24), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

const BackendCase kLocal{"local", [] { return std::ref(LocalBackend()); }, DamageLocalMessage};
const BackendCase kFaultyLocal{"faulty_local", [] { return std::ref<Backend>(FaultyLocal()); }, DamageLocalMessage,
                               &FaultyLocal()};

INSTANTIATE_TEST_SUITE_P(Backends, BackendContract, ::testing::Values(kLocal, kFaultyLocal),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Backends, InjectedFailures, ::testing::Values(kFaultyLocal),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexamq::testing
