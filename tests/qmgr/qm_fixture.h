// Shared test fixture for the queue manager: a fresh VEXAMQ_HOME per test, a
// queue manager with a few queues, and small wrappers over the C calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <vexamq/mqi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "qmgr/admin.h"
#include "qmgr/names.h"

namespace vexamq::testing {

// Completion and reason of one call.
struct Result {
  MQLONG cc = -1;
  MQLONG rc = -1;
  bool operator==(const Result&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const Result& r) {
  return o << "{cc " << r.cc << ", rc " << r.rc << "}";
}

inline constexpr Result kOk{MQCC_OK, MQRC_NONE};
inline Result Failed(MQLONG rc) { return {MQCC_FAILED, rc}; }
inline Result Warning(MQLONG rc) { return {MQCC_WARNING, rc}; }

// A test with its own queue-manager home holding QM1 (the default) with
// queues Q1, Q2 (persistent by default, priority 4), SMALL (depth 2, 16-byte
// messages).
class QmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexamq-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    setenv("VEXAMQ_HOME", home_.c_str(), 1);
    admin::CreateQueueManager("QM1", false);
    QueueInfo q;
    q.name = "Q1";
    admin::DefineQueue("QM1", q);
    q.name = "Q2";
    q.def_persistence = MQPER_PERSISTENT;
    q.def_priority = 4;
    admin::DefineQueue("QM1", q);
    q = QueueInfo{};
    q.name = "SMALL";
    q.max_depth = 2;
    q.max_msg_length = 16;
    admin::DefineQueue("QM1", q);
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  static MQHCONN Connect(const char* qmgr = "QM1") {
    MQCHAR48 name = {0};
    std::memcpy(name, qmgr, std::min(std::strlen(qmgr), sizeof name));
    MQHCONN h = MQHC_UNUSABLE_HCONN;
    MQLONG cc, rc;
    MQCONN(name, &h, &cc, &rc);
    EXPECT_NE(cc, MQCC_FAILED) << "MQCONN " << qmgr << " reason " << rc;
    return h;
  }

  static MQHOBJ Open(MQHCONN hc, const char* queue, MQLONG options) {
    MQOD od = {MQOD_DEFAULT};
    std::memcpy(od.ObjectName, queue, std::min(std::strlen(queue), sizeof od.ObjectName));
    MQHOBJ h = MQHO_UNUSABLE_HOBJ;
    MQLONG cc, rc;
    MQOPEN(hc, &od, options, &h, &cc, &rc);
    EXPECT_EQ(Result(cc, rc), kOk) << "MQOPEN " << queue;
    return h;
  }

  static Result Put(MQHCONN hc, MQHOBJ ho, const std::string& body, MQLONG pmo_options = MQPMO_NO_SYNCPOINT,
                    MQMD* md_out = nullptr) {
    MQMD md = {MQMD_DEFAULT};
    if (md_out) md = *md_out;
    MQPMO pmo = {MQPMO_DEFAULT};
    pmo.Options = pmo_options;
    MQLONG cc, rc;
    MQPUT(hc, ho, &md, &pmo, static_cast<MQLONG>(body.size()), const_cast<char*>(body.data()), &cc, &rc);
    if (md_out) *md_out = md;
    return {cc, rc};
  }

  // Gets one message; `body` receives it (empty on failure).
  static Result Get(MQHCONN hc, MQHOBJ ho, std::string* body, MQLONG gmo_options = MQGMO_NO_WAIT,
                    MQMD* md_inout = nullptr, MQLONG wait_ms = 0) {
    MQMD md = {MQMD_DEFAULT};
    md.Version = MQMD_VERSION_2;
    if (md_inout) md = *md_inout;
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Options = gmo_options;
    gmo.WaitInterval = wait_ms;
    char buf[4096];
    MQLONG len = 0, cc, rc;
    MQGET(hc, ho, &md, &gmo, sizeof buf, buf, &len, &cc, &rc);
    if (body) body->assign(cc == MQCC_FAILED ? 0 : std::min<MQLONG>(len, sizeof buf), '\0');
    if (body && cc != MQCC_FAILED) body->assign(buf, std::min<MQLONG>(len, sizeof buf));
    if (md_inout) *md_inout = md;
    return {cc, rc};
  }

  static Result Commit(MQHCONN hc) {
    MQLONG cc, rc;
    MQCMIT(hc, &cc, &rc);
    return {cc, rc};
  }

  static Result Back(MQHCONN hc) {
    MQLONG cc, rc;
    MQBACK(hc, &cc, &rc);
    return {cc, rc};
  }

  static void Disconnect(MQHCONN& hc) {
    MQLONG cc, rc;
    MQDISC(&hc, &cc, &rc);
    EXPECT_EQ(Result(cc, rc), kOk);
  }

  static std::int64_t Depth(const char* queue) { return admin::QueueDepth("QM1", queue); }

  std::string home_;
};

}  // namespace vexamq::testing
