// RunSettings: the settings of the whole run, with their defaults here, changed
// only by the OPTIONS block of the script (and nonAlign by data sections).
#pragma once

#include <vexamq/mqi.h>

#include <cstdint>

namespace vexa {

inline constexpr std::int32_t kDefaultBufferCapacity = 32768;
inline constexpr std::int32_t kPutOpenOptions = MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT;            // 2064
inline constexpr std::int32_t kGetOpenOptions = MQOO_INPUT_AS_Q_DEF | MQOO_FAIL_IF_QUIESCING;  // 8193
inline constexpr std::int32_t kDefaultGetMessageOptions = MQGMO_WAIT | MQGMO_CONVERT;          // 16385

// The put and get options before the OPTIONS block changes them.
inline constexpr MQPMO kDefaultPutOptions = [] {
  MQPMO pmo = {MQPMO_DEFAULT};
  pmo.Version = MQPMO_VERSION_2;
  pmo.Options = MQPMO_NONE;
  return pmo;
}();
inline constexpr MQGMO kDefaultGetOptions = [] {
  MQGMO gmo = {MQGMO_DEFAULT};
  gmo.Version = MQGMO_VERSION_3;
  gmo.Options = kDefaultGetMessageOptions;
  gmo.WaitInterval = 0;
  gmo.MatchOptions = MQMO_NONE;
  return gmo;
}();

struct RunSettings {
  bool nonAlign = false;                                 // data sections are not padded to 4 bytes
  std::int32_t bufferCapacity = kDefaultBufferCapacity;  // bytes in the message buffer
  bool commitMQ = false;                                 // end the unit of work with MQCMIT
  bool rollbackMQ = false;                               // end it with MQBACK (COMMITMQ wins)
  std::int32_t Openoptions = kPutOpenOptions;            // MQOPEN options
  std::int32_t closeOptions = MQCO_NONE;                 // MQCLOSE options, always 0
  MQPMO pmo = kDefaultPutOptions;                        // put options live in pmo.Options
  MQGMO gmo = kDefaultGetOptions;                        // get options and wait interval live here
};

}  // namespace vexa
