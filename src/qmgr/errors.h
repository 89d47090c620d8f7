// Error type of the queue-manager core: a published reason code plus a human
// explanation. Backends and the admin layer throw it; the C call layer turns it
// into completion and reason codes.
#pragma once

#include <vexamq/mqi.h>

#include <stdexcept>
#include <string>

namespace vexamq {

class MqError : public std::runtime_error {
 public:
  // Builds an error carrying `reason` (an MQRC_* value) and a one-line detail.
  MqError(MQLONG reason, const std::string& detail) : std::runtime_error(detail), reason_(reason) {}

  MQLONG reason() const { return reason_; }

 private:
  MQLONG reason_;
};

}  // namespace vexamq
