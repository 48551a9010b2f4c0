#include "app/island/SyslogSystemLog.hpp"

#include <syslog.h>

namespace lumo {

void SyslogSystemLog::error(const std::string& category, const std::string& message) {
  // No openlog: the identity goes with each entry, so other code's syslog use is untouched.
  const std::string line = category + ": " + message;
  ::syslog(LOG_ERR | LOG_USER, "mx.tovel.lumo: %s", line.c_str());
}

}  // namespace lumo
