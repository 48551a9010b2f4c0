#include "kit/perception/DesktopEntryIndex.hpp"

#include <cstdlib>
#include <fstream>
#include <set>

#include "kit/base/Text.hpp"

namespace lumo {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The keys of the main group; nullopt for a file that is not a visible application.
std::optional<DesktopEntry> readEntry(const fs::path& file, std::string id, bool& hidden) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  DesktopEntry entry{std::move(id), "", std::nullopt};
  std::string line, group, type;
  hidden = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line;
      continue;
    }
    if (group != "[Desktop Entry]") continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const auto key = text::trimBlanks(line.substr(0, eq));
    const auto value = text::trimBlanks(line.substr(eq + 1));
    if (key == "Name") entry.name = value;
    if (key == "Type") type = value;
    if (key == "Hidden") hidden = value == "true";
    if (key == "StartupWMClass" && !value.empty()) entry.startupWMClass = value;
  }
  if (hidden || type != "Application") return std::nullopt;
  return entry;
}

}  // namespace

std::vector<fs::path> DesktopEntryIndex::standardDirs() {
  std::vector<fs::path> dirs;
  auto home = env("XDG_DATA_HOME");
  if (home.empty() && !env("HOME").empty()) home = env("HOME") + "/.local/share";
  if (!home.empty()) dirs.push_back(fs::path(home) / "applications");
  auto data = env("XDG_DATA_DIRS");
  if (data.empty()) data = "/usr/local/share:/usr/share";
  for (const auto& d : text::split(data, ":", true)) dirs.push_back(fs::path(d) / "applications");
  return dirs;
}

DesktopEntryIndex DesktopEntryIndex::load(const std::vector<fs::path>& dirs) {
  auto tables = std::make_shared<Tables>();
  std::set<std::string> seen;  // hidden entries count: they delete the id for later folders
  for (const auto& dir : dirs) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const auto& path = it->path();
      if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
      auto id =
          text::replaceAll(fs::relative(path, dir, ec).replace_extension().string(), "/", "-");
      if (ec || !seen.insert(id).second) continue;
      bool hidden = false;
      auto entry = readEntry(path, id, hidden);
      if (!entry) continue;
      if (entry->startupWMClass) {
        tables->byWMClass.try_emplace(text::toLower(*entry->startupWMClass), id);
      }
      tables->byLowerId.try_emplace(text::toLower(id), id);
      tables->entries.emplace(id, std::move(*entry));
    }
  }
  DesktopEntryIndex index;
  index.tables_ = std::move(tables);
  return index;
}

const DesktopEntry* DesktopEntryIndex::byId(std::string_view id) const {
  if (!tables_) return nullptr;
  const auto it = tables_->entries.find(std::string(id));
  return it == tables_->entries.end() ? nullptr : &it->second;
}

AppIdentity DesktopEntryIndex::identify(const std::optional<std::string>& gtkApplicationID,
                                        const std::optional<std::string>& wmInstance,
                                        const std::optional<std::string>& wmClass) const {
  const auto className = wmClass && !wmClass->empty() ? wmClass : std::nullopt;
  if (gtkApplicationID && !gtkApplicationID->empty()) {
    const auto* entry = byId(*gtkApplicationID);
    return {*gtkApplicationID, entry ? std::optional(entry->name) : className};
  }
  if (tables_) {
    for (const auto* table : {&tables_->byWMClass, &tables_->byLowerId}) {
      for (const auto& key : {className, wmInstance}) {
        if (!key || key->empty()) continue;
        const auto it = table->find(text::toLower(*key));
        if (it != table->end()) return {it->second, tables_->entries.at(it->second).name};
      }
    }
  }
  if (!className) return {};
  return {text::toLower(*className), className};
}

}  // namespace lumo
