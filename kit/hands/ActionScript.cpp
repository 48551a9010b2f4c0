/*
 * Converts action scripts, their parts and world snapshots to and from JSON, and holds the few
 * script functions that are not inline. Writing leaves absent optionals out. Reading goes through
 * the strict helpers and throws at the first fault, and a script hands its lane, tier, target and
 * steps to their own readers. Fields are assigned as they are read, so a value is fit for use only
 * after its reader has returned normally.
 */
#include "kit/hands/ActionScript.hpp"

#include <utility>

#include "kit/base/StrictJson.hpp"

namespace lumo {

// Declaring the converting constructor removes the implicit default one, and the script reader
// below needs an empty step to decode into.
ActionStep::ActionStep() : value(ProduceDraft{}) {}

// The range is checked before the cast because the enum is backed by int and would hold a number
// such as 7 without complaint. So 3 gives t3, while 4 and -1 give nothing.
std::optional<ActionTier> actionTierFromNumber(std::int64_t number) {
  if (number < 0 || number > 3) return std::nullopt;
  return static_cast<ActionTier>(number);
}

// Produced and done carry no text and fall through to the end. A new outcome with a reason needs
// its own branch here, or its reason is silently lost.
std::optional<std::string> HandOutcome::reason() const {
  if (auto* b = std::get_if<Blocked>(&value)) return b->reason;
  if (auto* f = std::get_if<Failed>(&value)) return f->reason;
  if (auto* d = std::get_if<Deferred>(&value)) return d->reason;
  return std::nullopt;
}

// A lane is written as an object, such as {"id":"executor"}, not as a bare string. Reading takes
// any string as the id and does not compare it with the named lanes.
void to_json(Json& j, const ActionLane& v) { j = Json{{"id", v.id}}; }
void from_json(const Json& j, ActionLane& v) {
  v.id = strict::requiredString(strict::objectOf(j), "id");
}

// A tier is written as its bare number, so t2 becomes 2.
void to_json(Json& j, const ActionTier& v) { j = toNumber(v); }
void from_json(const Json& j, ActionTier& v) {
  auto tier = actionTierFromNumber(strict::integer(j, "tier"));
  if (!tier) throw Error("tier outside 0-3");
  v = *tier;
}

namespace {

Json caretJson(const FieldCaret& c) { return Json{{"at", c.at}, {"from", c.from}, {"to", c.to}}; }

// Offsets of a field no toolkit could hold, or a run that ends before it starts, are no caret.
FieldCaret caretOf(const Json& j) {
  strict::objectOf(j);
  const auto offset = [&j](const char* key) {
    const auto value = strict::requiredInt(j, key);
    // Checked before the cast: a negative offset turned into an unsigned size would become a huge
    // position. The largest offset accepted is 2147483647.
    if (value < 0 || value > INT32_MAX) throw Error(std::string("\"") + key + "\" is out of range");
    return static_cast<std::size_t>(value);
  };
  FieldCaret c{offset("at"), offset("from"), offset("to")};
  // Equal ends pass, as a caret with nothing selected. From 5 to 2 is refused. The position "at"
  // is not compared with the run.
  if (c.from > c.to) throw Error("\"caret\" selects backwards");
  return c;
}

}  // namespace

void to_json(Json& j, const ActionTarget& v) {
  j = Json::object();
  putOptional(j, "appBundleID", v.appBundleID);
  putOptional(j, "appName", v.appName);
  putOptional(j, "document", v.document);
  putOptional(j, "space", v.space);
  putOptional(j, "focusedSubrole", v.focusedSubrole);
  putOptional(j, "pid", v.pid);
  putOptional(j, "window", v.window);
  putOptional(j, "element", v.element);
  if (v.caret) j["caret"] = caretJson(*v.caret);
}
void from_json(const Json& j, ActionTarget& v) {
  strict::objectOf(j);
  v.appBundleID = strict::optionalString(j, "appBundleID");
  v.appName = strict::optionalString(j, "appName");
  v.document = strict::optionalString(j, "document");
  v.space = strict::optionalString(j, "space");
  v.focusedSubrole = strict::optionalString(j, "focusedSubrole");
  if (const Json* pid = strict::optionalMember(j, "pid")) {
    const auto value = strict::integer(*pid, "pid");
    // Refuses a number that does not fit in 32 bits, such as 2147483648, since narrowing it would
    // yield a different process id.
    if (!std::in_range<std::int32_t>(value)) throw Error("\"pid\" is out of range");
    v.pid = static_cast<std::int32_t>(value);
  }
  v.window = strict::optionalString(j, "window");
  v.element = strict::optionalString(j, "element");
  v.caret.reset();
  if (const Json* caret = strict::optionalMember(j, "caret")) v.caret = caretOf(*caret);
}

namespace {

// The names a step can have in JSON. They must match the keys the encoder writes and the names
// decodeCase tests; a name added only here would be decoded as runShell, the fallback there.
constexpr const char* kCaseNames[] = {"produceDraft", "insertText",   "setCell",
                                      "deleteRow",    "irreversible", "runShell"};

// Writes a step as an object with one key, the case name, whose value holds the members: a draft
// of 12 characters becomes {"produceDraft":{"chars":12}}. std::visit needs an overload for each
// case, so a new case without one does not compile.
struct StepEncoder {
  Json operator()(const ActionStep::ProduceDraft& s) const {
    return {{"produceDraft", {{"chars", s.chars}}}};
  }
  Json operator()(const ActionStep::InsertText& s) const {
    return {{"insertText", {{"chars", s.chars}}}};
  }
  Json operator()(const ActionStep::SetCell& s) const {
    return {{"setCell", {{"row", s.row}, {"column", s.column}, {"value", s.value}}}};
  }
  Json operator()(const ActionStep::DeleteRow& s) const {
    return {{"deleteRow",
             {{"label", s.label}, {"amount", s.amount}, {"sectionCount", s.sectionCount}}}};
  }
  Json operator()(const ActionStep::Irreversible& s) const {
    return {{"irreversible", {{"kind", s.kind}}}};
  }
  Json operator()(const ActionStep::RunShell& s) const {
    return {{"runShell", {{"argv", s.argv}, {"cwd", s.cwd}, {"dryRun", s.dryRun}}}};
  }
};

// Expects a name from kCaseNames. The last return does not test the name, so whatever the earlier
// lines do not match is read as runShell.
ActionStep decodeCase(const std::string& name, const Json& c) {
  strict::objectOf(c);
  using S = ActionStep;
  if (name == "produceDraft") return S::ProduceDraft{strict::requiredInt(c, "chars")};
  if (name == "insertText") return S::InsertText{strict::requiredInt(c, "chars")};
  if (name == "setCell")
    return S::SetCell{strict::requiredInt(c, "row"), strict::requiredInt(c, "column"),
                      strict::requiredString(c, "value")};
  if (name == "deleteRow")
    return S::DeleteRow{strict::requiredString(c, "label"), strict::requiredDouble(c, "amount"),
                        strict::requiredInt(c, "sectionCount")};
  if (name == "irreversible") return S::Irreversible{strict::requiredString(c, "kind")};
  return S::RunShell{strict::requiredStringList(c, "argv"), strict::requiredString(c, "cwd"),
                     strict::requiredBool(c, "dryRun")};
}

}  // namespace

void to_json(Json& j, const ActionStep& v) { j = std::visit(StepEncoder{}, v.value); }

void from_json(const Json& j, ActionStep& v) {
  strict::objectOf(j);
  const std::string* found = nullptr;
  std::string name;
  int count = 0;
  // Goes through all the names without stopping at the first hit, so an object with both setCell
  // and runShell counts two and is refused. Unknown keys are not counted: beside one known case
  // they are ignored, alone they leave the count at zero.
  for (const char* candidate : kCaseNames) {
    if (j.contains(candidate)) {
      ++count;
      name = candidate;
      found = &name;
    }
  }
  if (count != 1 || !found) throw Error("Invalid number of keys found, expected one.");
  const Json& c = j.at(name);
  // Null reads as absent for optional members, but a case must bring its members, so null is
  // refused here with the case named.
  if (c.is_null()) throw Error("missing value of \"" + name + "\"");
  v = decodeCase(name, c);
}

void to_json(Json& j, const ActionScript& v) {
  // Lane, tier, target and steps are converted by the to_json overloads above, so a change to one
  // of those changes the script's form too.
  j = Json{{"lane", v.lane},     {"tier", v.tier},   {"summary", v.summary},
           {"target", v.target}, {"steps", v.steps}, {"reversible", v.reversible}};
  putOptional(j, "payload", v.payload);
}

void from_json(const Json& j, ActionScript& v) {
  strict::objectOf(j);
  v.lane = strict::member(j, "lane").get<ActionLane>();
  // The tier and the reversible flag are read independently; whether they fit together is not
  // checked here.
  v.tier = strict::member(j, "tier").get<ActionTier>();
  v.summary = strict::requiredString(j, "summary");
  v.target = strict::member(j, "target").get<ActionTarget>();
  const Json& steps = strict::member(j, "steps");
  // Iterating over a JSON object would walk through its values, so anything but an array is
  // refused before the loop.
  if (!steps.is_array()) throw Error("\"steps\" is not a list");
  // Without this, decoding into a script already in use would add the new steps after the old
  // ones.
  v.steps.clear();
  for (const auto& step : steps) {
    ActionStep decoded;
    from_json(step, decoded);
    v.steps.push_back(std::move(decoded));
  }
  v.reversible = strict::requiredBool(j, "reversible");
  v.payload = strict::optionalString(j, "payload");
}

void to_json(Json& j, const WorldSnapshot& v) {
  j = Json::object();
  putOptional(j, "priorText", v.priorText);
  putOptional(j, "priorRows", v.priorRows);
  putOptional(j, "documentTitle", v.documentTitle);
  putOptional(j, "capturedAt", v.capturedAt);
}

// All four members are optional, so {} reads as an empty snapshot. The capture time is kept as
// plain text and not parsed.
void from_json(const Json& j, WorldSnapshot& v) {
  strict::objectOf(j);
  v.priorText = strict::optionalString(j, "priorText");
  v.priorRows = strict::optionalStringList(j, "priorRows");
  v.documentTitle = strict::optionalString(j, "documentTitle");
  v.capturedAt = strict::optionalString(j, "capturedAt");
}

}  // namespace lumo
