#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Json.hpp"
#include "kit/perception/PerceptionPolicy.hpp"

namespace lumo {

// One fixed category of the sealed set: software and windows the operator may choose
// never to have watched.
struct SealedCategory {
  std::string id;      // stable key of its switch in SealedSetConfig::enabledCategories
  std::string label;   // shown on the onboarding card
  std::string detail;  // one line under the label
  std::vector<std::string> bundleIDs;      // applications it blocks (macOS and Linux ids)
  std::vector<std::string> titleKeywords;  // lower-case window-title keywords
  bool operator==(const SealedCategory&) const = default;
};

void to_json(Json& j, const SealedCategory& c);
void from_json(const Json& j, SealedCategory& c);  // all keys required; throws when not

// The operator's standing choice of what is never watched, stored as
// "agent/sealed-set.json". It fails closed: a category without a stored switch is on,
// and a file that cannot be read gives everything sealed.
struct SealedSetConfig {
  // Category id → on/off. Ids that name no category stay and have no effect.
  std::map<std::string, bool> enabledCategories;
  // Applications blocked by hand, in the order they were added.
  std::vector<std::string> customBlockedBundleIDs;

  // The six categories, in the order the onboarding card shows them.
  static const std::vector<SealedCategory>& categories();
  // Every category on, nothing blocked by hand.
  static SealedSetConfig defaultOn();

  // False only when the map holds the id with false.
  bool isEnabled(std::string_view categoryID) const;
  void setEnabled(const std::string& categoryID, bool on);
  // Trimmed of white space; empty or already present (exact comparison) changes nothing.
  void addBlockedApp(std::string_view bundleID);
  // Removes every entry exactly equal to the argument (not trimmed).
  void removeBlockedApp(std::string_view bundleID);

  // `base` widened by the enabled categories and the hand-blocked applications. The
  // base's keywords keep their place in front; category keywords follow in table order,
  // each once.
  PerceptionPolicy perceptionPolicy(const PerceptionPolicy& base) const;

  // "<dir>/sealed-set.json"; `dir` is the workspace's "agent" folder.
  static std::filesystem::path url(const std::filesystem::path& dir);
  // Never fails: a missing, unreadable or undecodable file (a key missing or mistyped)
  // gives defaultOn().
  static SealedSetConfig load(const std::filesystem::path& dir);
  // Writes the file atomically, pretty-printed with sorted keys. False, with nothing
  // changed, when `dir` is missing or the write fails. A file there that does not decode
  // is set aside as "<name>.corrupt-<stamp>" first rather than overwritten.
  bool save(const std::filesystem::path& dir) const;

  // The strict read of the stored form: both keys present with the right types.
  static std::optional<SealedSetConfig> decode(const Json& j);

  bool operator==(const SealedSetConfig&) const = default;
};

void to_json(Json& j, const SealedSetConfig& c);
void from_json(const Json& j, SealedSetConfig& c);  // throws Error unless decode() accepts

}  // namespace lumo
