#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// One installed application, from its ".desktop" file.
struct DesktopEntry {
  std::string id;    // the desktop-entry id: "firefox-esr", "org.gnome.Calculator"
  std::string name;  // the untranslated Name
  std::optional<std::string> startupWMClass;
  bool operator==(const DesktopEntry&) const = default;
};

// The identity of a window's application, as the rest of the system names it.
struct AppIdentity {
  std::optional<std::string> id;  // absent: the application cannot be named
  std::optional<std::string> name;
  bool operator==(const AppIdentity&) const = default;
};

// The installed applications, so a window's WM_CLASS can be named by desktop-entry id.
// Immutable once loaded, and copies share the loaded tables: the process loads the index
// once and every feature that names windows holds a copy.
class DesktopEntryIndex {
 public:
  // "$XDG_DATA_HOME/applications", then "<dir>/applications" of each $XDG_DATA_DIRS entry
  // (with the usual defaults when unset), most important first.
  static std::vector<std::filesystem::path> standardDirs();
  // Reads every application entry under the folders (recursively; sub-folders make "-"
  // in the id). An id found in an earlier folder hides later ones, also when it is
  // marked Hidden (the freedesktop way to delete an entry); files that do not read are
  // left out.
  static DesktopEntryIndex load(const std::vector<std::filesystem::path>& dirs);

  const DesktopEntry* byId(std::string_view id) const;

  // The window's GTK application id when it has one; else the entry whose StartupWMClass
  // or id matches the WM_CLASS class or instance (ignoring case); else the class
  // lower-cased. The name is the entry's, else the class.
  AppIdentity identify(const std::optional<std::string>& gtkApplicationID,
                       const std::optional<std::string>& wmInstance,
                       const std::optional<std::string>& wmClass) const;

  std::size_t size() const { return tables_ ? tables_->entries.size() : 0; }

 private:
  struct Tables {
    std::map<std::string, DesktopEntry> entries;   // by id
    std::map<std::string, std::string> byWMClass;  // lower-cased StartupWMClass → id
    std::map<std::string, std::string> byLowerId;
  };
  std::shared_ptr<const Tables> tables_;  // null: no entries
};

}  // namespace lumo
