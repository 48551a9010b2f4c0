#pragma once
#include "kit/ui-models/SystemLog.hpp"

namespace lumo {

// syslog(3) under the identity "mx.tovel.lumo"; the category leads the message.
class SyslogSystemLog final : public SystemLog {
 public:
  void error(const std::string& category, const std::string& message) override;
};

}  // namespace lumo
