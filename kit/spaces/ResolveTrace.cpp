#include "kit/spaces/ResolveTrace.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/StrictJson.hpp"
#include "kit/base/Text.hpp"
#include "kit/spaces/NumberText.hpp"

namespace lumo {
namespace {

std::string label(const ResolveTrace& t) {
  // One line: a title holding a line break must not split the printed trace line.
  std::string text = text::singleLine(t.title    ? *t.title
                                      : t.domain ? *t.domain
                                      : t.path   ? *t.path
                                                 : std::string("(no title)"));
  const std::size_t count = text::characterCount(text);
  if (count > 40) return text::prefix(text, 39) + "…";
  return text + std::string(40 - count, ' ');
}

std::string decision(const ResolveTrace& t) {
  if (t.outcome == "switch") {
    return "→ " + t.chosen.value_or("?") + " (" + fixed2(t.confidence.value_or(0)) + ")";
  }
  if (t.outcome == "stay") return "= " + t.chosen.value_or("—");
  if (t.outcome == "ambiguous") return "? " + t.note.value_or("ambiguous");
  if (t.outcome == "suppressed") return "✕ " + t.note.value_or("suppressed");
  return "· neutral";
}

// Whatever stands at the log's place when it is not a plain file (a FIFO would fill and
// then block the perception loop; a device would take or give bytes forever) is not
// the log.
bool isOtherThanAFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  return type != std::filesystem::file_type::not_found &&
         type != std::filesystem::file_type::none && type != std::filesystem::file_type::regular;
}

std::string badge(const std::string& outcome) {
  if (outcome == "switch") return "SWITCH";
  if (outcome == "stay") return "STAY";
  if (outcome == "ambiguous") return "ASK";
  if (outcome == "suppressed") return "SUPPRESSED";
  return "NEUTRAL";
}

}  // namespace

void to_json(Json& j, const MatchReason& r) {
  j = Json{{"signal", r.signal}, {"token", r.token}, {"value", r.value}};
}

void from_json(const Json& j, MatchReason& r) {
  r.signal = strict::requiredString(j, "signal");
  r.token = strict::requiredString(j, "token");
  r.value = strict::requiredDouble(j, "value");
}

void to_json(Json& j, const SpaceScore& s) {
  j = Json{{"spaceID", s.spaceID}, {"score", s.score}, {"reasons", s.reasons}};
}

void from_json(const Json& j, SpaceScore& s) {
  s.spaceID = strict::requiredString(j, "spaceID");
  s.score = strict::requiredDouble(j, "score");
  const Json& reasons = strict::member(j, "reasons");
  if (!reasons.is_array()) throw Error("trace: reasons is not a list");
  s.reasons = reasons.get<std::vector<MatchReason>>();
}

void to_json(Json& j, const ResolveTrace& t) {
  j = Json{{"at", t.at}, {"app", t.app}, {"scores", t.scores}, {"outcome", t.outcome}};
  putOptional(j, "title", t.title);
  putOptional(j, "domain", t.domain);
  putOptional(j, "path", t.path);
  putOptional(j, "chosen", t.chosen);
  putOptional(j, "confidence", t.confidence);
  putOptional(j, "note", t.note);
}

void from_json(const Json& j, ResolveTrace& t) {
  t.at = strict::requiredString(j, "at");
  t.app = strict::requiredString(j, "app");
  const Json& scores = strict::member(j, "scores");
  if (!scores.is_array()) throw Error("trace: scores is not a list");
  t.scores = scores.get<std::vector<SpaceScore>>();
  t.outcome = strict::requiredString(j, "outcome");
  t.title = strict::optionalString(j, "title");
  t.domain = strict::optionalString(j, "domain");
  t.path = strict::optionalString(j, "path");
  t.chosen = strict::optionalString(j, "chosen");
  t.confidence = strict::optionalDouble(j, "confidence");
  t.note = strict::optionalString(j, "note");
}

std::string ResolveTrace::oneLine() const {
  std::string line = at + "  [" + app + "] " + label(*this) + "  ";
  if (scores.empty()) {
    line += "no matches";
  } else {
    for (std::size_t i = 0; i < scores.size() && i < 3; ++i) {
      if (i > 0) line += " ";
      line += scores[i].spaceID + "=" + fixed2(scores[i].score);
    }
  }
  return line + "  " + decision(*this);
}

std::string ResolveTrace::detailed() const {
  std::string out = at + "  " + badge(outcome) + " ";
  if (chosen) out += "→ " + *chosen;
  out += "\n  app:   " + app + "\n";
  if (title) out += "  title: " + *title + "\n";
  if (domain) out += "  domain:" + *domain + "\n";
  if (path) out += "  path:  " + *path + "\n";
  if (scores.empty()) {
    out += "  scores: (nothing matched any space)\n";
  } else {
    out += "  scores:\n";
    for (const auto& s : scores) {
      std::string reasons;
      for (const auto& r : s.reasons) {
        if (!reasons.empty()) reasons += ", ";
        reasons += r.signal + ":" + r.token + "=" + fixed2(r.value);
      }
      out += "    " + fixed2(s.score) + "  " + s.spaceID + "   [" + reasons + "]\n";
    }
  }
  if (note) out += "  note:  " + *note + "\n";
  return out;
}

ResolveTrace ResolveTrace::withoutContent() const {
  ResolveTrace bare = *this;
  bare.title.reset();
  bare.domain.reset();
  bare.path.reset();
  for (auto& score : bare.scores) {
    for (auto& reason : score.reasons) reason.token.clear();
  }
  return bare;
}

TraceLog::TraceLog(const Workspace& workspace) : url_(workspace.root() / "agent" / "trace.jsonl") {}

void TraceLog::append(const ResolveTrace& trace) const {
  try {
    const std::string line = toCompactJson(Json(trace));
    // Under the trace's own lock, which the daily expiry and the forget engine hold too
    // while they replace the file (dropLines); a line whose file was replaced meanwhile
    // goes to the new one. Something other than a file at the path is refused there.
    appendLine(url_, line);
  } catch (const std::exception&) {
    // The trace is a diagnostic: a line that cannot be encoded or written is dropped.
  }
}

std::vector<ResolveTrace> TraceLog::tail(long n) const {
  if (n <= 0 || isOtherThanAFile(url_)) return {};
  auto bytes = readFile(url_);
  if (!bytes) return {};
  std::vector<std::string_view> lines;
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const std::size_t first = lines.size() > static_cast<std::size_t>(n) ? lines.size() - n : 0;
  std::vector<ResolveTrace> traces;
  for (std::size_t i = first; i < lines.size(); ++i) {
    auto json = parseJson(lines[i]);
    if (!json) continue;
    try {
      traces.push_back(json->get<ResolveTrace>());
    } catch (const std::exception&) {
    }
  }
  return traces;
}

}  // namespace lumo
