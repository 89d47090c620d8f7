// Data conversion on get (MQGMO_CONVERT): a message's character data into the
// character set, and its integers into the encoding, that the caller's
// descriptor asks for, through the chain of header structures in front of the
// data; and what MQGET hands back when a converted message does not fit the
// caller's buffer. Character sets are converted with the C library's iconv.
#pragma once

#include <vexamq/mqi.h>

#include <cstddef>
#include <span>
#include <vector>

namespace vexamq {

// iconv's name for the coded character set `ccsid` holding data of the
// integer encoding `encoding` (which gives UTF-16 its byte order), or nullptr
// when the character set is not supported or the encoding gives UTF-16 no byte
// order. MQCCSI_Q_MGR means the queue manager's character set.
const char* CharsetName(MQLONG ccsid, MQLONG encoding);

// The outcome of ConvertMessage.
struct Conversion {
  MQLONG reason = MQRC_NONE;        // MQRC_NONE: converted; else the warning reason saying why not
  bool rewritten = false;           // `data` holds the converted message; false: its bytes stay as they are
  std::vector<unsigned char> data;  // the converted message (when rewritten)
};

// Converts a message (descriptor `md`, data `body`) to the coded character
// set `ccsid` (MQCCSI_Q_MGR: the queue manager's) and the encoding `encoding`.
// The descriptor's Format, CodedCharSetId and Encoding describe the start of
// `body`; each header structure found there names the format, character set
// and encoding of what follows it. A message already in the asked-for
// character set and encoding stays as it is. On failure nothing is converted
// and `reason` is one of MQRC_FORMAT_ERROR, MQRC_SOURCE_CCSID_ERROR,
// MQRC_TARGET_CCSID_ERROR, MQRC_SOURCE_INTEGER_ENC_ERROR,
// MQRC_TARGET_INTEGER_ENC_ERROR, MQRC_CONVERTED_STRING_TOO_BIG or
// MQRC_NOT_CONVERTED.
Conversion ConvertMessage(const MQMD& md, std::span<const unsigned char> body, MQLONG ccsid, MQLONG encoding);

// What one MQGET asks for its message.
struct DeliveryRequest {
  bool convert = false;            // MQGMO_CONVERT
  MQLONG ccsid = MQCCSI_Q_MGR;     // the caller's descriptor's CodedCharSetId
  MQLONG encoding = MQENC_NATIVE;  // ... and Encoding
  std::size_t buffer_length = 0;   // room in the caller's buffer
  bool accept_truncated = false;   // MQGMO_ACCEPT_TRUNCATED_MSG
};

// What MQGET hands back for the message it found.
struct Delivery {
  std::vector<unsigned char> data;  // the caller's buffer receives its first buffer_length bytes
  MQLONG ccsid = 0;                 // the character set of `data`, for the returned descriptor
  MQLONG encoding = 0;              // ... and its encoding
  std::size_t data_length = 0;      // what DataLength reports
  MQLONG reason = MQRC_NONE;        // MQRC_NONE, or the reason of a warning
};

// Decides what a get returns for a message with descriptor `md` and data
// `body`. The store took the message off the queue by the unconverted length
// (it fit, or MQGMO_ACCEPT_TRUNCATED_MSG was given); these rules keep to that:
// - converted and fits: the converted data, MQRC_NONE;
// - the unconverted data fit but the converted does not: the unconverted
//   data with its own character set and encoding, DataLength its length,
//   MQRC_CONVERTED_MSG_TOO_BIG;
// - neither fits: the first bytes of the converted data and
//   MQRC_TRUNCATED_MSG_ACCEPTED or MQRC_TRUNCATED_MSG_FAILED; DataLength is
//   the converted length, and when the message stayed on the queue the larger
//   of the two lengths, so that a buffer of DataLength bytes takes it;
// - not converted: the unconverted data; a truncation's reason comes before
//   the conversion's.
Delivery PrepareDelivery(const MQMD& md, std::vector<unsigned char> body, const DeliveryRequest& request);

}  // namespace vexamq
