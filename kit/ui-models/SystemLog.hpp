#pragma once
#include <string>

namespace lumo {

// Errors for the system log (syslog on Linux) besides the standard-output line.
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void error(const std::string& category, const std::string& message) = 0;
};

}  // namespace lumo
