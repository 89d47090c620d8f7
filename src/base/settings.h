// RunSettings: the settings of the whole run, given their defaults by
// ResetRunState and changed only by the OPTIONS block of the script.
#pragma once

#include <vexamq/mqi.h>

#include <cstdint>

namespace vexa {

inline constexpr std::int32_t kDefaultBufferCapacity = 32768;
inline constexpr std::int32_t kPutOpenOptions = MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT;            // 2064
inline constexpr std::int32_t kGetOpenOptions = MQOO_INPUT_AS_Q_DEF | MQOO_FAIL_IF_QUIESCING;  // 8193
inline constexpr std::int32_t kDefaultGetOptions = MQGMO_WAIT | MQGMO_CONVERT;                 // 16385

struct RunSettings {
  bool nonAlign = false;                                 // data sections are not padded to 4 bytes
  std::int32_t bufferCapacity = kDefaultBufferCapacity;  // bytes in the message buffer
  bool commitMQ = false;                                 // end the unit of work with MQCMIT
  bool rollbackMQ = false;                               // end it with MQBACK (COMMITMQ wins)
  std::int32_t Openoptions = kPutOpenOptions;            // MQOPEN options
  std::int32_t closeOptions = MQCO_NONE;                 // MQCLOSE options, always 0
  MQPMO pmo{};                                           // put options live in pmo.Options
  MQGMO gmo{};                                           // get options and wait interval live here
};

extern RunSettings settings;

}  // namespace vexa
