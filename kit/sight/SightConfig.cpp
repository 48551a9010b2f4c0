#include "kit/sight/SightConfig.hpp"

#include "kit/base/Defaults.hpp"

namespace lumo {

SightConfig SightConfig::fromDefaults(const Defaults& defaults) {
  SightConfig config;
  const auto value = defaults.value(std::string(defaultsKey));
  if (!value || !value->is_array()) return config;
  for (const auto& item : *value) {
    if (!item.is_string()) return {};
    config.enabledBundleIDs.insert(item.get<std::string>());
  }
  return config;
}

}  // namespace lumo
