// The local backend's shared pieces: opening and checking a queue manager's
// database, and the schema it holds.
#pragma once

#include <memory>
#include <string>

#include "qmgr/sqlite_db.h"

namespace vexamq {

// Opens the existing database of queue manager `name` and checks that it is
// one of ours; `read_only` opens it only to read, which works on a store this
// process may not write. Throws MQRC_Q_MGR_NAME_ERROR when there is no such
// queue manager, MQRC_Q_MGR_NOT_AVAILABLE when the file is damaged or
// foreign, MQRC_RESOURCE_PROBLEM when HomeDir() cannot be used.
std::unique_ptr<SqliteDb> OpenQueueManagerDb(const std::string& name, bool read_only = false);

// Resolves a connect name: empty means the default queue manager. Throws
// MQRC_Q_MGR_NAME_ERROR for an invalid name or when there is no default.
std::string ResolveQueueManagerName(const std::string& name);

}  // namespace vexamq
