// The error log: one line per failure whose detail a reason code cannot carry.
#include "qmgr/errors.h"

#include <unistd.h>

#include <ctime>
#include <fstream>

#include "qmgr/names.h"

namespace vexamq {

void WriteErrorLog(std::string_view text) {
  try {
    std::ofstream log(HomeDir() / "errors.log", std::ios::app);
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    log << stamp << " pid " << getpid() << " " << text << '\n';
  } catch (...) {
  }
}

}  // namespace vexamq
