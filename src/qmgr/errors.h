// Error type of the queue-manager core: a published reason code plus a human
// explanation. Backends and the admin layer throw it; the C call layer turns it
// into completion and reason codes.
#pragma once

#include <vexamq/mqi.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vexamq {

class MqError : public std::runtime_error {
 public:
  // Builds an error carrying `reason` (an MQRC_* value) and a one-line detail.
  MqError(MQLONG reason, const std::string& detail) : std::runtime_error(detail), reason_(reason) {}

  MQLONG reason() const { return reason_; }

 private:
  MQLONG reason_;
};

// Appends a line to $VEXAMQ_HOME/errors.log: a UTC time stamp, the process id
// and `text`. For failures whose cause lies in the installation or the store
// rather than in the caller. Never throws; a log that cannot be written is
// left alone.
void WriteErrorLog(std::string_view text);

}  // namespace vexamq
