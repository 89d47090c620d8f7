// What the queue manager writes into a message descriptor on put: new ids,
// resolved defaults and the context fields.
#pragma once

#include <vexamq/mqi.h>

#include "qmgr/backend.h"

namespace vexamq {

// The queue manager's coded character set, used for MQCCSI_Q_MGR.
inline constexpr MQLONG kQueueManagerCcsid = 1208;

// Fills `id` with an identifier unique across processes and time.
void NewMessageId(MQBYTE24& id);

// Completes `md` (a full version-2 descriptor) for a put to `queue` with put
// options `pmo_options`: ids, priority, persistence, character set, and the
// context fields unless the options say the caller set them.
void CompleteForPut(MQMD& md, MQLONG pmo_options, const QueueInfo& queue, const std::string& qmgr_name);

}  // namespace vexamq
