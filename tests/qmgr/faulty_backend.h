// A backend that passes every call to another one, except the calls a test
// has armed to fail: those throw MqError with the reason the test chose. It
// reaches failures a healthy local store never produces (a put refused for
// lack of space, a commit that cannot complete) at any point of a unit of
// work.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qmgr/backend.h"
#include "qmgr/errors.h"

namespace vexamq::testing {

enum class Call { kConnect, kOpenQueue, kPut, kGet, kCommit };

class FaultyBackend final : public Backend {
 public:
  explicit FaultyBackend(Backend& inner) : inner_(inner) {}

  // The call of kind `call` after the next `skip` ones, on any connection of
  // this backend, fails once with `reason`.
  void Arm(Call call, MQLONG reason, int skip = 0) {
    std::lock_guard lock(mu_);
    armed_.push_back({call, reason, skip});
  }

  void Disarm() {
    std::lock_guard lock(mu_);
    armed_.clear();
  }

  std::unique_ptr<Connection> Connect(const std::string& name) override {
    Check(Call::kConnect);
    return std::make_unique<FaultyConnection>(*this, inner_.Connect(name));
  }

 private:
  struct Fault {
    Call call;
    MQLONG reason;
    int skip;
  };

  // Throws when an armed fault is due for `call`.
  void Check(Call call) {
    std::lock_guard lock(mu_);
    for (auto it = armed_.begin(); it != armed_.end(); ++it) {
      if (it->call != call) continue;
      if (it->skip-- > 0) return;
      MQLONG reason = it->reason;
      armed_.erase(it);
      throw MqError(reason, "injected failure");
    }
  }

  class FaultyConnection final : public Connection {
   public:
    FaultyConnection(FaultyBackend& backend, std::unique_ptr<Connection> inner)
        : backend_(backend), inner_(std::move(inner)) {}

    const std::string& QueueManagerName() const override { return inner_->QueueManagerName(); }

    using Connection::OpenQueue;
    QueueInfo OpenQueue(const std::string& name, MQLONG options) override {
      backend_.Check(Call::kOpenQueue);
      return inner_->OpenQueue(name, options);
    }

    void CloseQueue(const QueueInfo& queue) override { inner_->CloseQueue(queue); }

    // A failed put or get never reaches the store.
    void Put(const QueueInfo& queue, const MQMD& md, const void* body, std::size_t length, bool syncpoint) override {
      backend_.Check(Call::kPut);
      inner_->Put(queue, md, body, length, syncpoint);
    }

    bool Get(const QueueInfo& queue, const GetRequest& request, BrowseCursor& cursor, GetResult& result) override {
      backend_.Check(Call::kGet);
      return inner_->Get(queue, request, cursor, result);
    }

    // A commit that fails backs the unit of work out, as the interface
    // requires of every backend.
    void Commit() override {
      try {
        backend_.Check(Call::kCommit);
      } catch (const MqError&) {
        inner_->Backout();
        throw;
      }
      inner_->Commit();
    }

    void Backout() override { inner_->Backout(); }
    bool InUnitOfWork() const override { return inner_->InUnitOfWork(); }
    bool CommitOnDisconnect() const override { return inner_->CommitOnDisconnect(); }

   private:
    FaultyBackend& backend_;
    std::unique_ptr<Connection> inner_;
  };

  Backend& inner_;
  std::mutex mu_;
  std::vector<Fault> armed_;
};

}  // namespace vexamq::testing
