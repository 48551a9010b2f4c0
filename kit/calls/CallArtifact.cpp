/*
 * Turns the results of a call into an artifact, prints it as plain text and carries it to and from
 * JSON. Assembly sorts commitments into two lists by direction, and the renderer and encoder then
 * rely on that split without checking it again. Decoding starts from a default artifact and fills
 * in whatever can be read, so a damaged field usually costs only itself.
 */
#include "kit/calls/CallArtifact.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

using namespace text;

CallArtifact CallArtifact::assemble(std::optional<std::string> spaceID, std::string spaceDisplay,
                                    std::vector<std::string> participants,
                                    const std::string& transcript,
                                    const std::vector<StoredCommitment>& commitments,
                                    std::vector<std::string> decisions, std::string summary,
                                    std::vector<std::string> keyNumbers,
                                    std::optional<std::string> topic) {
  CallArtifact a{std::move(spaceID), std::move(spaceDisplay), {}, {}};
  for (const auto& c : commitments) {
    // The comparison is exact, so "I_OWE" would be dropped as well.
    if (c.direction != "i_owe" && c.direction != "they_owe") continue;
    auto copy = c;
    // Overrides whatever source the commitment came with; the caller's list keeps its own value
    // because this is a copy.
    copy.source = FactSource::call;
    (c.direction == "i_owe" ? a.commitmentsMine : a.commitmentsTheirs).push_back(std::move(copy));
  }
  a.participants = std::move(participants);
  // The transcript is used only for this detection and is not kept in the artifact.
  a.language = CallLanguage::detect(transcript);
  a.decisions = std::move(decisions);
  a.summary = std::move(summary);
  a.keyNumbers = std::move(keyNumbers);
  a.topic = std::move(topic);
  return a;
}

// Sections without content are skipped along with their titles. The topic and the key numbers are
// stored but not printed here.
std::string CallArtifact::rendered() const {
  std::string out = "# Call \u00b7 " + spaceDisplay;
  if (!spaceID) out += "  \u26a0\ufe0e unresolved space \u2014 kept on-device (not egressed)";
  out += "\n";
  if (!participants.empty()) out += "with: " + join(participants, ", ") + "\n";
  out += "language: " + language.rawValue() + "\n";
  if (!summary.empty()) out += "\n" + summary + "\n";
  const auto section = [&out](const char* title, std::vector<std::string> lines) {
    if (lines.empty()) return;
    out += std::string("\n") + title + "\n" + join(lines, "\n") + "\n";
  };
  std::vector<std::string> lines;
  for (const auto& d : decisions) lines.push_back("  \u2022 " + d);
  section("Decisions:", std::move(lines));
  const auto owed = [](const std::vector<StoredCommitment>& items) {
    std::vector<std::string> lines;
    for (const auto& c : items)
      lines.push_back("  \u2022 " + c.description + (c.dueDate ? " (due " + *c.dueDate + ")" : ""));
    return lines;
  };
  section("You owe:", owed(commitmentsMine));
  section("They owe:", owed(commitmentsTheirs));
  // The vector was moved from for the decisions section, so it is cleared to a known empty state
  // before reuse.
  lines.clear();
  for (const auto& n : fusedNotes)
    lines.push_back((n.origin == FusedLine::Origin::human ? "  \u2295 " : "  ~ ") + n.text);
  section("Notes (\u2295 = your notes \u00b7 ~ = Lumo):", std::move(lines));
  if (draftFollowUp)
    out +=
        "\n\u2014 drafted follow-up "
        "\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\n" +
        *draftFollowUp + "\n";
  return out;
}

void to_json(nlohmann::json& j, const CallArtifact& a) {
  // Starting from an empty object matters because absent optionals write no key, so one left over
  // in `j` would otherwise survive.
  j = nlohmann::json::object();
  putOptional(j, "spaceID", a.spaceID);
  j["spaceDisplay"] = a.spaceDisplay;
  j["participants"] = a.participants;
  j["language"] = a.language;
  j["commitmentsMine"] = a.commitmentsMine;
  j["commitmentsTheirs"] = a.commitmentsTheirs;
  j["decisions"] = a.decisions;
  j["summary"] = a.summary;
  j["keyNumbers"] = a.keyNumbers;
  putOptional(j, "topic", a.topic);
  j["fusedNotes"] = a.fusedNotes;
  putOptional(j, "draftFollowUp", a.draftFollowUp);
}

namespace {

// A whole list, or its default when the key is missing or any element is unreadable.
template <class T>
std::vector<T> listOr(const nlohmann::json& j, const char* key) {
  // The list is converted in one go, so ["a", 3] read as text gives an empty list, not ["a"].
  const auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return {};
  try {
    return it->get<std::vector<T>>();
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

// Converts element by element, unlike listOr, and catches every standard exception because
// decoding a record may fail with something other than a JSON error.
std::vector<StoredCommitment> commitmentsOr(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return {};
  std::vector<StoredCommitment> out;
  for (const auto& item : *it) {
    try {
      out.push_back(item.get<StoredCommitment>());
    } catch (const std::exception&) {
      // One record that does not decode costs that record, not the call's others.
    }
  }
  return out;
}

}  // namespace

void from_json(const nlohmann::json& j, CallArtifact& a) {
  if (!j.is_object())
    throw nlohmann::json::type_error::create(302, "artifact is not an object", &j);
  // Clears a reused target first; the language, for one, is assigned only when the key holds text
  // and otherwise keeps this default.
  a = CallArtifact{};
  if (const auto it = j.find("spaceID"); it != j.end() && !it->is_null()) {
    // A wrong type is refused instead of defaulted, because an absent id means the call is
    // unresolved and a filed call would silently turn into one.
    if (!it->is_string())
      throw nlohmann::json::type_error::create(302, "spaceID is neither text nor null", &j);
    a.spaceID = it->get<std::string>();
  }
  a.spaceDisplay = getOr<std::string>(j, "spaceDisplay", "unresolved");
  a.participants = listOr<std::string>(j, "participants");
  if (const auto it = j.find("language"); it != j.end() && it->is_string())
    a.language = CallLanguage::fromRawValue(it->get<std::string>()).value_or(CallLanguage::unknown);
  a.commitmentsMine = commitmentsOr(j, "commitmentsMine");
  a.commitmentsTheirs = commitmentsOr(j, "commitmentsTheirs");
  a.decisions = listOr<std::string>(j, "decisions");
  a.summary = getOr<std::string>(j, "summary", "");
  a.keyNumbers = listOr<std::string>(j, "keyNumbers");
  a.topic = getOptional<std::string>(j, "topic");
  a.fusedNotes = listOr<FusedLine>(j, "fusedNotes");
  a.draftFollowUp = getOptional<std::string>(j, "draftFollowUp");
}

}  // namespace lumo
