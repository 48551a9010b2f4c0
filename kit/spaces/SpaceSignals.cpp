/*
 * Learns new recognition signals for a space from what is on screen, and converts the signals to
 * and from JSON. Learning works on a copy and leaves the original untouched, so a caller must keep
 * the returned value. Writing and reading use the same six keys, but reading checks each one and
 * throws an Error on a missing or mistyped value.
 */
#include "kit/spaces/SpaceSignals.hpp"

#include <algorithm>
#include <filesystem>
#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"

namespace lumo {
namespace {

bool listed(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The folder holding a file, by path rules: a trailing slash is ignored, a bare file
// name has no folder, the root stays the root.
std::string folderOf(const std::string& path) {
  // Trimming first makes "/work/acme/" give "/work"; parent_path on the untrimmed text would give
  // "/work/acme".
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return std::filesystem::path(trimmed).parent_path().string();
}

// An empty list is accepted; the error names the key so that a hand edit can be found.
std::vector<std::string> requiredTexts(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array())
    throw Error(std::string("signals: ") + key + " is not a list");
  std::vector<std::string> texts;
  for (const auto& member : *it) {
    if (!member.is_string()) throw Error(std::string("signals: ") + key + " holds a non-text");
    texts.push_back(member.get<std::string>());
  }
  return texts;
}

}  // namespace

SpaceSignals SpaceSignals::learning(const SignalFrame& frame) const {
  SpaceSignals copy = *this;
  // A domain that is already listed does not end the search: the file's folder and then the title
  // get their turn.
  if (frame.domain && !frame.domain->empty() && !listed(domains, *frame.domain)) {
    copy.domains.push_back(*frame.domain);
    return copy;
  }
  if (frame.filePath && !frame.filePath->empty()) {
    const std::string folder = folderOf(*frame.filePath);
    // A bare name such as "notes.txt" has an empty folder and falls through to the title.
    if (!folder.empty() && !listed(pathGlobs, folder)) {
      copy.pathGlobs.push_back(folder);
      return copy;
    }
  }
  if (frame.windowTitle && !frame.windowTitle->empty() &&
      !listed(titleSubstrings, *frame.windowTitle)) {
    copy.titleSubstrings.push_back(*frame.windowTitle);
  }
  return copy;
}

void to_json(Json& j, const SpaceSignals& s) {
  j = Json{
      {"spaceID", s.spaceID},     {"domains", s.domains}, {"titleSubstrings", s.titleSubstrings},
      {"pathGlobs", s.pathGlobs}, {"people", s.people},   {"weight", s.weight}};
}

void from_json(const Json& j, SpaceSignals& s) {
  if (!j.is_object()) throw Error("signals: not an object");
  auto id = j.find("spaceID");
  if (id == j.end() || !id->is_string()) throw Error("signals: spaceID is not text");
  auto weight = j.find("weight");
  // is_number accepts integers too, so a hand-written 1 loads as 1.0.
  if (weight == j.end() || !weight->is_number()) throw Error("signals: weight is not a number");
  s.spaceID = id->get<std::string>();
  s.domains = requiredTexts(j, "domains");
  s.titleSubstrings = requiredTexts(j, "titleSubstrings");
  s.pathGlobs = requiredTexts(j, "pathGlobs");
  s.people = requiredTexts(j, "people");
  s.weight = weight->get<double>();
}

}  // namespace lumo
