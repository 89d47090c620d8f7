// A connection's page: a small file beside the store, named after the
// connection's owner token, that every connection of the queue manager maps.
// It shows the others what the connection holds outside the database, where
// they could not see it without a commit per call:
//
// - the room reserved on each queue for the puts of its unit of work, as one
//   word per queue: how much it reserved and how much its puts use. The owner
//   takes from its reservation without any lock; another connection that
//   holds the write lock may cut the reservation back to what is used.
// - the messages its open write transaction has got (id and backout count as
//   got), so that whoever finds it dead can raise their backout counts: SQLite
//   puts such messages back as they were.
//
// Every access that must agree across processes is atomic; the page lives in
// the page cache, so nothing written there is lost when its process dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace vexamq {

class ConnectionPage {
 public:
  // Queues one unit of work can hold reservations on at the same time.
  static constexpr int kSlots = 64;
  // Gets one write transaction can list (one past it publishes them).
  static constexpr int kGets = 4028;

  // A reservation word, as loaded.
  struct Room {
    std::uint32_t reserved = 0;
    std::uint32_t used = 0;
  };

  struct Got {
    std::int64_t id;
    std::int64_t backout_count;
  };

  // Makes the page of connection `token` beside the store at `db_path`, its
  // room allocated on the disk. Throws MqError: MQRC_Q_SPACE_NOT_AVAILABLE
  // when the disk is full, MQRC_RESOURCE_PROBLEM otherwise.
  static std::unique_ptr<ConnectionPage> Create(const std::filesystem::path& db_path, std::int64_t token);

  // Maps the page of another connection; nullptr when it has none (or it is
  // not a page of ours).
  static std::unique_ptr<ConnectionPage> Open(const std::filesystem::path& db_path, std::int64_t token);

  // Removes the page file of connection `token`, if there is one.
  static void Remove(const std::filesystem::path& db_path, std::int64_t token);

  // The tokens of every page beside the store at `db_path`.
  static std::vector<std::int64_t> List(const std::filesystem::path& db_path);

  ~ConnectionPage();
  ConnectionPage(const ConnectionPage&) = delete;
  ConnectionPage& operator=(const ConnectionPage&) = delete;

  // ---- reservations (a slot per queue; queue id 0: free)
  std::int64_t SlotQueue(int slot) const;
  // Only with the write lock held.
  void SetSlotQueue(int slot, std::int64_t queue_id);
  // The slot of `queue_id`, or -1.
  int FindSlot(std::int64_t queue_id) const;
  Room Load(int slot) const;
  // Only the owner, with the write lock held.
  void Store(int slot, Room room);
  // The owner: one more used, when the reservation allows it.
  bool TakeOne(int slot);
  // The owner: one fewer used.
  void GiveOne(int slot);
  // Anyone holding the write lock: cuts the reservation back to what is
  // used, and returns that.
  std::uint32_t CutToUsed(int slot);

  // ---- gets of the open write transaction
  int GotCount() const;
  Got GotAt(int i) const;
  // False when the list is full.
  bool AddGot(std::int64_t id, std::int64_t backout_count);
  // Replaces the list with `entries` (at most kGets).
  void ResetGot(const std::vector<Got>& entries = {});

  bool writable() const { return writable_; }

 private:
  struct Layout;
  ConnectionPage(void* map, bool writable) : layout_(static_cast<Layout*>(map)), writable_(writable) {}

  Layout* layout_;
  bool writable_;
};

}  // namespace vexamq
