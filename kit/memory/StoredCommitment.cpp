#include "kit/memory/StoredCommitment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"

namespace lumo {

std::string toString(FactSource source) {
  switch (source) {
    case FactSource::ingest:
      return "ingest";
    case FactSource::perception:
      return "perception";
    case FactSource::user:
      return "user";
    case FactSource::call:
      return "call";
  }
  return "ingest";
}

std::optional<FactSource> parseFactSource(std::string_view text) {
  for (auto source :
       {FactSource::ingest, FactSource::perception, FactSource::user, FactSource::call}) {
    if (toString(source) == text) return source;
  }
  return std::nullopt;
}

namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_dir;
  }
  return "";
}

std::string expandTilde(const std::string& candidate) {
  if (text::startsWith(candidate, "~/")) return homeFolder() + candidate.substr(1);
  return candidate;
}

std::vector<std::string> pieces(const std::string& title) {
  std::vector<std::string> current = {title};
  for (std::string_view separator : {"—", "-", "|", "·"}) {
    std::vector<std::string> next;
    for (const auto& piece : current) {
      for (auto& part : text::split(piece, separator)) next.push_back(std::move(part));
    }
    current = std::move(next);
  }
  std::vector<std::string> out;
  for (const auto& piece : current) {
    if (piece.empty()) continue;
    out.push_back(text::trimWhitespace(piece));
  }
  return out;
}

}  // namespace

std::optional<std::string> LastContext::filePathIn(const std::optional<std::string>& title) {
  if (!title || title->empty()) return std::nullopt;

  auto candidates = pieces(*title);
  candidates.push_back(*title);
  for (const auto& candidate : candidates) {
    std::string expanded = expandTilde(candidate);
    if (text::startsWith(expanded, "/") && text::contains(expanded, ".")) return expanded;
  }

  // Window titles are captured text: bound the search and find nothing on overrun.
  static const Regex pathLike(R"((~/|/)[^\s:]+\.\w{1,8})");
  auto matches = pathLike.tryFindAll(*title, kUntrustedRegexLimitMs);
  if (!matches || matches->empty()) return std::nullopt;
  return expandTilde(matches->front().text);
}

LastContext LastContext::from(const std::string& app, const std::string& appName,
                              const std::optional<std::string>& title) {
  LastContext context;
  context.bundleID = app;
  context.appName = appName;
  context.docPath = filePathIn(title);
  if (title && !title->empty()) context.windowTitle = title;
  return context;
}

bool LastContext::isActionable() const {
  auto filled = [](const std::optional<std::string>& s) { return s && !s->empty(); };
  return filled(bundleID) || filled(appName) || filled(docPath);
}

void to_json(nlohmann::json& j, const LastContext& c) {
  j = nlohmann::json::object();
  putOptional(j, "bundleID", c.bundleID);
  putOptional(j, "appName", c.appName);
  putOptional(j, "docPath", c.docPath);
  putOptional(j, "windowTitle", c.windowTitle);
}

void from_json(const nlohmann::json& j, LastContext& c) {
  if (!j.is_object()) throw Error("last context: not an object");
  auto read = [&j](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Error(std::string("last context: ") + key + " is not text");
    return it->get<std::string>();
  };
  LastContext out;
  out.bundleID = read("bundleID");
  out.appName = read("appName");
  out.docPath = read("docPath");
  out.windowTitle = read("windowTitle");
  c = std::move(out);
}

StoredCommitment StoredCommitment::from(const Commitment& commitment, const std::string& sourceFile,
                                        FactSource source,
                                        const std::optional<std::string>& observedAt) {
  StoredCommitment stored;
  stored.description = commitment.description;
  stored.direction = commitment.direction == CommitmentDirection::theyOwe ? "they_owe" : "i_owe";
  stored.dueDate = commitment.dueDate;
  stored.sourceFile = sourceFile;
  stored.source = source;
  stored.confidence = commitment.confidence;
  stored.observedAt = observedAt ? *observedAt : formatIso(std::chrono::system_clock::now());
  return stored;
}

void to_json(nlohmann::json& j, const StoredCommitment& c) {
  if (c.confidence && !std::isfinite(*c.confidence)) {
    throw Error("cannot encode commitment \"" + c.description +
                "\": confidence is not a finite number");
  }
  j = nlohmann::json::object();
  j["description"] = c.description;
  j["direction"] = c.direction;
  putOptional(j, "dueDate", c.dueDate);
  j["sourceFile"] = c.sourceFile;
  if (c.source) j["source"] = toString(*c.source);
  putOptional(j, "confidence", c.confidence);
  putOptional(j, "observedAt", c.observedAt);
  putOptional(j, "originCallFile", c.originCallFile);
  putOptional(j, "originSegmentIndex", c.originSegmentIndex);
  putOptional(j, "triaged", c.triaged);
  if (c.lastContext) j["lastContext"] = *c.lastContext;
}

namespace {

std::optional<std::string> optionalText(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    return it->get<std::int64_t>();
  }
  if (it->is_number_float()) {
    // A whole number written with a fraction part ("3.0") still names a segment.
    double value = it->get<double>();
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e18) {
      return static_cast<std::int64_t>(value);
    }
  }
  return std::nullopt;
}

}  // namespace

void from_json(const nlohmann::json& j, StoredCommitment& c) {
  if (!j.is_object()) throw Error("commitment record: not an object");
  StoredCommitment out;
  out.description = optionalText(j, "description").value_or("");
  out.direction = optionalText(j, "direction").value_or("they_owe");
  out.dueDate = optionalText(j, "dueDate");
  out.sourceFile = optionalText(j, "sourceFile").value_or("");
  if (auto source = optionalText(j, "source")) out.source = parseFactSource(*source);
  if (auto it = j.find("confidence"); it != j.end() && it->is_number()) {
    out.confidence = it->get<double>();
  }
  out.observedAt = optionalText(j, "observedAt");
  out.originCallFile = optionalText(j, "originCallFile");
  out.originSegmentIndex = optionalInteger(j, "originSegmentIndex");
  if (auto it = j.find("triaged"); it != j.end() && it->is_boolean()) out.triaged = it->get<bool>();
  if (auto it = j.find("lastContext"); it != j.end() && it->is_object()) {
    try {
      out.lastContext = it->get<LastContext>();
    } catch (const Error&) {
      out.lastContext.reset();  // one mistyped key makes only the context absent
    }
  }
  c = std::move(out);
}

std::string encodeCommitmentList(const std::vector<StoredCommitment>& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : items) list.push_back(item);
  // "/" only occurs inside JSON strings, so escaping it on the text is safe.
  return text::replaceAll(toPrettyJson(list), "/", "\\/");
}

std::optional<std::vector<StoredCommitment>> decodeCommitmentList(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return std::vector<StoredCommitment>{};
  }
  auto parsed = parseJson(bytes);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<StoredCommitment> items;
  items.reserve(parsed->size());
  for (const auto& element : *parsed) {
    if (!element.is_object()) return std::nullopt;
    items.push_back(element.get<StoredCommitment>());
  }
  return items;
}

}  // namespace lumo
