#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include "kit/base/Json.hpp"
#include "kit/model/EgressGuard.hpp"

namespace lumo {

// Whether and where to look for a newer release.
struct UpdateCheckConfig {
  bool enabled = false;
  std::optional<std::string> endpoint;  // the manifest's address
  std::optional<std::string> pinnedPublicKeyBase64;

  static constexpr const char* defaultsEnabledKey = "lumo.updateCheckEnabled";
  static constexpr const char* defaultsEndpointKey = "lumo.updateCheckEndpoint";
  static UpdateCheckConfig disabledDefault() { return {}; }

  // From a snapshot of the settings: absent "lumo.updateCheckEnabled" or the Boolean
  // true enables; any other value (false, "yes", 1) gives disabledDefault. A text
  // "lumo.updateCheckEndpoint" that forms a URL replaces `endpoint`; the key never can.
  static UpdateCheckConfig fromDefaults(const std::map<std::string, Json>& defaults,
                                        const std::optional<std::string>& endpoint,
                                        const std::optional<std::string>& pinnedPublicKeyBase64);

  bool operator==(const UpdateCheckConfig&) const = default;
};

// The signed manifest: {"version": …, "url": …}, both required text.
struct UpdateManifest {
  std::string version;
  std::string url;  // the download page

  // "version" before "url", compact: the bytes a test signer signs.
  std::string toJson() const;
  static std::optional<UpdateManifest> fromJson(std::string_view bytes);

  bool operator==(const UpdateManifest&) const = default;
};

struct UpdateAvailable {
  UpdateManifest manifest;
  bool operator==(const UpdateAvailable&) const = default;
};
struct UpdateDisabled {
  bool operator==(const UpdateDisabled&) const = default;
};
struct UpdateMisconfigured {
  bool operator==(const UpdateMisconfigured&) const = default;
};
struct UpdateFetchFailed {
  bool operator==(const UpdateFetchFailed&) const = default;
};
struct UpdateBadSignature {
  bool operator==(const UpdateBadSignature&) const = default;
};
struct UpdateUpToDate {
  bool operator==(const UpdateUpToDate&) const = default;
};
using UpdateCheckResult = std::variant<UpdateAvailable, UpdateDisabled, UpdateMisconfigured,
                                       UpdateFetchFailed, UpdateBadSignature, UpdateUpToDate>;

// One look for a release other than the running one: the manifest and its detached
// Ed25519 signature come from `fetch`, are verified against the pinned key, recorded as
// an egress attempt, and compared with the running version. Keeps nothing between calls.
struct UpdateChecker {
  struct Fetched {
    std::string manifest;
    std::string signature;
  };
  // Given the configured endpoint unchanged; throws on failure.
  using Fetch = std::function<Fetched(const std::string& endpoint)>;
  using Ledger = std::function<void(const EgressAttempt&)>;

  // Never throws: every failure is a result. Nothing is fetched or recorded while
  // disabled or misconfigured; a failed fetch records nothing; a verified manifest is
  // recorded (allowed, its bytes as payload) before it is read, a bad signature as a
  // refused attempt. Any version text other than the running one counts as available.
  static UpdateCheckResult check(const std::string& currentVersion, const UpdateCheckConfig& config,
                                 const Ledger& ledger, const Fetch& fetch);
};

}  // namespace lumo
