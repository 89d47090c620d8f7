// The puts of a unit of work that is not committed yet, kept in the order
// they were made: in memory while they are few and small, and past
// kMemoryBytes in a file beside the store. A unit of work of any size thus
// costs the process little memory. The file has no name: nobody else can see
// what it holds, and it vanishes with the process however the process ends.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace vexamq {

class UncommittedPuts {
 public:
  // The most bytes of puts kept in memory.
  static constexpr std::size_t kMemoryBytes = std::size_t{2} << 20;

  // `dir` is where the file goes once one is needed.
  explicit UncommittedPuts(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~UncommittedPuts();
  UncommittedPuts(const UncommittedPuts&) = delete;
  UncommittedPuts& operator=(const UncommittedPuts&) = delete;

  // Keeps a message for queue `queue_id` that expires at `expires` (0:
  // never). Throws MqError (and keeps nothing) when the file cannot take it:
  // MQRC_Q_SPACE_NOT_AVAILABLE when the disk is full, MQRC_RESOURCE_PROBLEM
  // for other failures.
  void Add(std::int64_t queue_id, const MQMD& md, const void* body, std::size_t length, std::int64_t expires = 0);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  using Visitor = std::function<void(std::int64_t queue_id, const MQMD& md, const unsigned char* body,
                                     std::size_t length, std::int64_t expires)>;

  // Calls `visit` for every message in the order they were added; one
  // message at a time is read back into memory. Throws MqError
  // MQRC_RESOURCE_PROBLEM when the file cannot be read.
  void ForEach(const Visitor& visit) const;

  // Forgets every message and gives the file's room back.
  void Clear();

 private:
  // What precedes each message's body, in memory and in the file.
  struct Header {
    std::int64_t queue_id;
    std::uint64_t length;
    std::int64_t expires;
    MQMD md;
  };

  // Appends `n` bytes at the end of the file; on failure cuts the file back.
  void Write(const void* data, std::size_t n);
  // Moves the messages held in memory to the file.
  void Flush();
  void OpenFile();

  std::filesystem::path dir_;
  int fd_ = -1;
  std::int64_t file_bytes_ = 0;
  std::vector<unsigned char> memory_;  // the messages after those in the file
  std::size_t count_ = 0;
};

}  // namespace vexamq
