/*
 * Keeps which sealed categories are on and which extra applications are blocked, and turns both
 * into a wider perception policy. A built-in table supplies the application ids and title
 * keywords, while the config itself stores just switches by category id and the custom ids.
 * Loading passes the file through parsing and strict decoding, and falls back to the defaults.
 * Saving holds a lock while it clears leftovers, sets an undecodable file aside and writes the new
 * one, in that order.
 */
#include "kit/guards/SealedSetConfig.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

void to_json(Json& j, const SealedCategory& c) {
  j = Json{{"id", c.id},
           {"label", c.label},
           {"detail", c.detail},
           {"bundleIDs", c.bundleIDs},
           {"titleKeywords", c.titleKeywords}};
}

// at throws when a key is absent, so all five fields are required.
void from_json(const Json& j, SealedCategory& c) {
  j.at("id").get_to(c.id);
  j.at("label").get_to(c.label);
  j.at("detail").get_to(c.detail);
  j.at("bundleIDs").get_to(c.bundleIDs);
  j.at("titleKeywords").get_to(c.titleKeywords);
}

// The category ids double as keys of the saved switches, so renaming one orphans a stored false
// and the category reads as on again. An empty application list, as for banking, leaves the title
// keywords to do the matching.
const std::vector<SealedCategory>& SealedSetConfig::categories() {
  // Each list of application ids keeps the macOS bundle ids and adds the Linux
  // desktop-entry ids (and lower-cased WM_CLASS fallbacks) of the same applications.
  static const std::vector<SealedCategory> table = {
      {"password-managers",
       "Password managers",
       "1Password, Bitwarden, Dashlane, LastPass, keyring",
       {"com.agilebits.onepassword7", "com.agilebits.onepassword8", "com.bitwarden.desktop",
        "com.dashlane.dashlanephoneg", "com.lastpass.LastPass", "com.apple.keychainaccess",
        "1password", "bitwarden", "org.keepassxc.KeePassXC", "keepassxc",
        "org.gnome.seahorse.Application", "seahorse"},
       {"password", "passwd"}},
      {"banking",
       "Banking & finance",
       "Bank and payment sites, in any browser",
       {},
       {"bank", "iban", "routing number", "account number"}},
      {"health",
       "Health & medical",
       "Health records and patient portals",
       {},
       {"health record", "patient", "medical record", "prescription"}},
      {"private-windows",
       "Private windows",
       "Incognito / private browsing, whatever's in them",
       {},
       {"private browsing", "incognito", "(private)"}},
      {"two-factor",
       "2FA & one-time codes",
       "Authenticator apps and verification prompts",
       {"com.authy.authy-mac", "com.apple.SecurityAgent", "authy",
        // The system's authentication dialogs: polkit agents and the keyring prompt.
        "polkit-gnome-authentication-agent-1", "org.kde.polkit-kde-authentication-agent-1",
        "gcr-prompter"},
       {"2fa", "one-time password", "one-time code", "verification code", "authenticator"}},
      {"crypto-wallets",
       "Crypto wallets",
       "Ledger, Exodus, Electrum and the like",
       {"com.ledger.live", "com.exodus.exodus", "org.electrum.electrum", "ledger-live-desktop",
        "exodus", "electrum"},
       {"seed phrase", "private key", "wallet passphrase"}},
  };
  return table;
}

SealedSetConfig SealedSetConfig::defaultOn() {
  SealedSetConfig config;
  for (const auto& category : categories()) config.enabledCategories[category.id] = true;
  return config;
}

// A category with no stored switch counts as on, so one added to the table later is sealed even
// for configs saved before it. With just banking stored as false, banking gives false and health
// gives true.
bool SealedSetConfig::isEnabled(std::string_view categoryID) const {
  auto it = enabledCategories.find(std::string(categoryID));
  return it == enabledCategories.end() || it->second;
}

void SealedSetConfig::setEnabled(const std::string& categoryID, bool on) {
  enabledCategories[categoryID] = on;
}

void SealedSetConfig::addBlockedApp(std::string_view bundleID) {
  // Trimming comes before the duplicate check, so " authy " and "authy" make one entry. Blank
  // input changes nothing.
  std::string trimmed = text::trimWhitespace(bundleID);
  if (trimmed.empty()) return;
  if (std::find(customBlockedBundleIDs.begin(), customBlockedBundleIDs.end(), trimmed) !=
      customBlockedBundleIDs.end()) {
    return;
  }
  customBlockedBundleIDs.push_back(std::move(trimmed));
}

void SealedSetConfig::removeBlockedApp(std::string_view bundleID) {
  std::erase(customBlockedBundleIDs, bundleID);
}

// Works on a copy of base and only adds to it: a category that is off contributes nothing, but
// whatever base already blocks stays blocked. Custom ids go in whatever the switches say.
PerceptionPolicy SealedSetConfig::perceptionPolicy(const PerceptionPolicy& base) const {
  PerceptionPolicy widened = base;
  for (const auto& category : categories()) {
    if (!isEnabled(category.id)) continue;
    widened.blockedBundleIDs.insert(category.bundleIDs.begin(), category.bundleIDs.end());
    for (const auto& keyword : category.titleKeywords) {
      auto& keywords = widened.sensitiveTitleKeywords;
      // Keeps the keywords unique and in order: if base already holds "bank", the banking category
      // appends just its other three.
      if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end()) {
        keywords.push_back(keyword);
      }
    }
  }
  widened.blockedBundleIDs.insert(customBlockedBundleIDs.begin(), customBlockedBundleIDs.end());
  return widened;
}

std::filesystem::path SealedSetConfig::url(const std::filesystem::path& dir) {
  return dir / "sealed-set.json";
}

// All or nothing: one element of the wrong type rejects the whole object, so a custom id list of
// ["authy", 3] gives nullopt, not a list of one. Extra top-level keys are ignored, while unknown
// category ids are kept and written back by the next save.
std::optional<SealedSetConfig> SealedSetConfig::decode(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto ids = j.find("customBlockedBundleIDs");
  auto switches = j.find("enabledCategories");
  if (ids == j.end() || !ids->is_array()) return std::nullopt;
  if (switches == j.end() || !switches->is_object()) return std::nullopt;
  SealedSetConfig config;
  for (const auto& id : *ids) {
    if (!id.is_string()) return std::nullopt;
    config.customBlockedBundleIDs.push_back(id.get<std::string>());
  }
  for (const auto& [key, on] : switches->items()) {
    if (!on.is_boolean()) return std::nullopt;
    config.enabledCategories[key] = on.get<bool>();
  }
  return config;
}

namespace {

std::optional<SealedSetConfig> readStored(const std::filesystem::path& path) {
  // Only a regular file is read: a FIFO or a device there would block or never end.
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  auto json = parseJson(*bytes);
  if (!json) return std::nullopt;
  return SealedSetConfig::decode(*json);
}

}  // namespace

// Any file that cannot be decoded gives the same result as the defaults: all categories on and no
// custom ids.
SealedSetConfig SealedSetConfig::load(const std::filesystem::path& dir) {
  return readStored(url(dir)).value_or(defaultOn());
}

bool SealedSetConfig::save(const std::filesystem::path& dir) const {
  std::error_code ec;
  // The directory must already exist, as save does not create it; the error_code overload turns a
  // failed lookup into false instead of an exception.
  if (!std::filesystem::is_directory(dir, ec)) return false;
  const auto path = url(dir);
  // One save at a time, so what a killed one left is never another's live temporary.
  const FileLock::Guard guard(path);
  removeLeftoverTemporaries(path);
  // A hand-edited or damaged file is the operator's; keep it beside the new one.
  if (std::filesystem::exists(path, ec) && !readStored(path)) {
    // Giving up here matters, since the write below would replace the very file that could not be
    // set aside.
    if (!setAsideCorrupt(path, "privacy")) return false;
  }
  try {
    writeFileAtomically(path, toPrettyJson(Json(*this)));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void to_json(Json& j, const SealedSetConfig& c) {
  j = Json{{"customBlockedBundleIDs", c.customBlockedBundleIDs},
           {"enabledCategories", c.enabledCategories}};
}

void from_json(const Json& j, SealedSetConfig& c) {
  auto decoded = SealedSetConfig::decode(j);
  // The throw comes before the assignment, so a rejected object leaves c as it was.
  if (!decoded) throw Error("sealed set: both keys are required with their types");
  c = std::move(*decoded);
}

}  // namespace lumo
