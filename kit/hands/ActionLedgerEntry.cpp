/*
 * Turns a ledger entry into one line of JSON and back, and builds new entries. Writing runs from
 * `encodeLine` through `to_json` and the encode helpers; reading runs from `decodeLine` through
 * `from_json` and the matching decode helpers. Errors travel inside as exceptions and stop at
 * those two line functions, which answer with an empty or false result. Both directions share the
 * name tables and the member keys, so a change on one side needs the same change on the other.
 */
#include "kit/hands/ActionLedgerEntry.hpp"

#include "kit/base/StrictJson.hpp"
#include "kit/base/Uuid.hpp"

namespace lumo {

namespace {

using Entry = ActionLedgerEntry;

// Indexed by the enum's integer value, so the order must match Inverse::Kind. The words are also
// the stored form: rename one and entries already written with it no longer decode.
constexpr std::string_view kKinds[] = {"cmd_z_hint",   "restore_text", "restore_path",
                                       "git_checkout", "reinsert_row", "restore_git_config",
                                       "custom"};
// Follows the order of Outcome in the same way: `done` at index 1 has to be the enumerator with
// value 1.
constexpr std::string_view kOutcomes[] = {"produced", "done",   "blocked",
                                          "failed",   "undone", "skipped"};

Json encodeTarget(const Entry::Target& t) {
  Json j = Json::object();
  putOptional(j, "app_bundle_id", t.appBundleID);
  putOptional(j, "app_name", t.appName);
  putOptional(j, "document", t.document);
  putOptional(j, "path", t.path);
  putOptional(j, "url", t.url);
  putOptional(j, "ax_identifier", t.axIdentifier);
  return j;
}

// Filled by position with six values of one type, so swapping two of them would still compile and
// quietly put, say, a path into the document field.
Entry::Target decodeTarget(const Json& j) {
  strict::objectOf(j);
  return {strict::optionalString(j, "app_bundle_id"), strict::optionalString(j, "app_name"),
          strict::optionalString(j, "document"),      strict::optionalString(j, "path"),
          strict::optionalString(j, "url"),           strict::optionalString(j, "ax_identifier")};
}

Json encodeSnapshot(const Entry::Snapshot& s) {
  Json j = Json::object();
  putOptional(j, "prior_text", s.priorText);
  putOptional(j, "prior_rows", s.priorRows);
  putOptional(j, "prior_path", s.priorPath);
  putOptional(j, "prior_frontmost", s.priorFrontmost);
  putOptional(j, "content_hash", s.contentHash);
  putOptional(j, "git_head", s.gitHead);
  putOptional(j, "prior_config_value", s.priorConfigValue);
  j["captured_at"] = s.capturedAt;
  return j;
}

// `captured_at` is the one required member. A snapshot without it fails the whole entry, not just
// the snapshot.
Entry::Snapshot decodeSnapshot(const Json& j) {
  strict::objectOf(j);
  return {
      strict::optionalString(j, "prior_text"),         strict::optionalStringList(j, "prior_rows"),
      strict::optionalString(j, "prior_path"),         strict::optionalString(j, "prior_frontmost"),
      strict::optionalString(j, "content_hash"),       strict::optionalString(j, "git_head"),
      strict::optionalString(j, "prior_config_value"), strict::requiredString(j, "captured_at")};
}

Json encodeInverse(const Entry::Inverse& i) {
  Json j = Json::object();
  j["kind"] = toString(i.kind);
  putOptional(j, "argv", i.argv);
  putOptional(j, "cwd", i.cwd);
  putOptional(j, "note", i.note);
  return j;
}

Entry::Inverse decodeInverse(const Json& j) {
  strict::objectOf(j);
  auto kind = inverseKindFromRawValue(strict::requiredString(j, "kind"));
  // An unknown kind rejects the entry instead of dropping the inverse, which would make the step
  // look as if it had never been undoable.
  if (!kind) throw Error("unknown inverse kind");
  return {*kind, strict::optionalStringList(j, "argv"), strict::optionalString(j, "cwd"),
          strict::optionalString(j, "note")};
}

// T is spelled out by the caller, as it cannot be deduced from the decoder. An absent member gives
// nullopt, but a present one that is malformed lets the decoder's exception through, so damage is
// not mistaken for absence.
template <class T, class Decode>
std::optional<T> optionalRecord(const Json& j, const char* key, Decode decode) {
  const Json* v = strict::optionalMember(j, key);
  if (!v) return std::nullopt;
  return decode(*v);
}

}  // namespace

// There is no range check: the value must be one of the seven enumerators, or the index runs off
// the table.
std::string toString(Entry::Inverse::Kind kind) {
  return std::string(kKinds[static_cast<int>(kind)]);
}

// The match is exact, so `git_checkout` gives the enumerator with value 3 and `Git_Checkout` gives
// nullopt. The bound is the table's length; if the table grew without it, the new kind could be
// written but not read back.
std::optional<Entry::Inverse::Kind> inverseKindFromRawValue(std::string_view raw) {
  for (int i = 0; i < 7; ++i) {
    if (kKinds[i] == raw) return static_cast<Entry::Inverse::Kind>(i);
  }
  return std::nullopt;
}

std::string toString(Entry::Outcome outcome) {
  return std::string(kOutcomes[static_cast<int>(outcome)]);
}

// The bound of 6 must likewise keep pace with the outcome table.
std::optional<Entry::Outcome> outcomeFromRawValue(std::string_view raw) {
  for (int i = 0; i < 6; ++i) {
    if (kOutcomes[i] == raw) return static_cast<Entry::Outcome>(i);
  }
  return std::nullopt;
}

// Starts from an empty object so that nothing `j` held before survives. Absent target, snapshot,
// inverse and verify records leave no member behind.
void to_json(Json& j, const Entry& e) {
  j = Json::object();
  j["id"] = e.id;
  j["ts"] = e.ts;
  putOptional(j, "space_id", e.spaceID);
  putOptional(j, "session_id", e.sessionID);
  j["lane"] = e.lane;
  j["tier"] = e.tier;
  j["verb"] = e.verb;
  j["summary"] = e.summary;
  putOptional(j, "script_hash", e.scriptHash);
  if (e.target) j["target"] = encodeTarget(*e.target);
  putOptional(j, "payload_ref", e.payloadRef);
  if (e.snapshot) j["snapshot"] = encodeSnapshot(*e.snapshot);
  if (e.inverse) j["inverse"] = encodeInverse(*e.inverse);
  j["outcome"] = toString(e.outcome);
  putOptional(j, "outcome_reason", e.outcomeReason);
  if (e.verify) {
    Json v{{"ok", e.verify->ok}};
    putOptional(v, "detail", e.verify->detail);
    j["verify"] = std::move(v);
  }
  // Written for every entry, which is why reading treats `user` and its three members as required.
  j["user"] = Json{{"confirmed", e.user.confirmed},
                   {"t3_token_used", e.user.t3TokenUsed},
                   {"dial_level", e.user.dialLevel}};
  putOptional(j, "parent_id", e.parentID);
  putOptional(j, "undo_of", e.undoOf);
}

// Assigns every field, absent optionals included. The ledger's prune decodes line after line into
// one Entry, so a field skipped here would keep the previous line's value. A new field needs its
// line here as well as in `to_json`.
void from_json(const Json& j, Entry& e) {
  strict::objectOf(j);
  e.id = strict::requiredString(j, "id");
  e.ts = strict::requiredString(j, "ts");
  e.spaceID = strict::optionalString(j, "space_id");
  e.sessionID = strict::optionalString(j, "session_id");
  e.lane = strict::requiredString(j, "lane");
  e.tier = strict::requiredInt(j, "tier");
  e.verb = strict::requiredString(j, "verb");
  e.summary = strict::requiredString(j, "summary");
  e.scriptHash = strict::optionalString(j, "script_hash");
  e.target = optionalRecord<Entry::Target>(j, "target", decodeTarget);
  e.payloadRef = strict::optionalString(j, "payload_ref");
  e.snapshot = optionalRecord<Entry::Snapshot>(j, "snapshot", decodeSnapshot);
  e.inverse = optionalRecord<Entry::Inverse>(j, "inverse", decodeInverse);
  auto outcome = outcomeFromRawValue(strict::requiredString(j, "outcome"));
  // An outcome this code does not know fails the line; guessing one could make a step count as
  // done or undone.
  if (!outcome) throw Error("unknown outcome");
  e.outcome = *outcome;
  e.outcomeReason = strict::optionalString(j, "outcome_reason");
  e.verify = optionalRecord<Entry::Verify>(j, "verify", [](const Json& v) {
    strict::objectOf(v);
    return Entry::Verify{strict::requiredBool(v, "ok"), strict::optionalString(v, "detail")};
  });
  const Json& user = strict::member(j, "user");
  strict::objectOf(user);
  e.user = {strict::requiredBool(user, "confirmed"), strict::requiredBool(user, "t3_token_used"),
            strict::requiredInt(user, "dial_level")};
  e.parentID = strict::optionalString(j, "parent_id");
  e.undoOf = strict::optionalString(j, "undo_of");
}

// The list follows the struct's member order. The two bare nullopts are `payloadRef` and, at the
// end, `undoOf`, which a caller sets afterwards, as `appendUndo` does. Each call draws a new id,
// so two entries for the same step stay distinct.
Entry Entry::now(std::optional<std::string> spaceID, std::optional<std::string> sessionID,
                 std::string lane, std::int64_t tier, std::string verb, std::string summary,
                 std::optional<std::string> scriptHash, std::optional<Target> target,
                 std::optional<Snapshot> snapshot, std::optional<Inverse> inverse, Outcome outcome,
                 std::optional<std::string> outcomeReason, std::optional<Verify> verify, User user,
                 std::optional<std::string> parentID, TimePoint at) {
  return {newUuid(),
          formatIso(at),
          std::move(spaceID),
          std::move(sessionID),
          std::move(lane),
          tier,
          std::move(verb),
          std::move(summary),
          std::move(scriptHash),
          std::move(target),
          std::nullopt,
          std::move(snapshot),
          std::move(inverse),
          outcome,
          std::move(outcomeReason),
          std::move(verify),
          user,
          std::move(parentID),
          std::nullopt};
}

// An entry that is itself a reversal is excluded by `undoOf`, and a blocked, produced, skipped or
// undone step does not qualify even with an inverse. Whether a reversal is already on record is
// not looked at here; the ledger's `isUndone` answers that.
bool Entry::isUndoable() const {
  // A failed step may carry an inverse: its command ran, and only its read-back disagreed.
  return inverse.has_value() && (outcome == Outcome::done || outcome == Outcome::failed) &&
         !undoOf.has_value();
}

// `dump()` without an indent writes no line breaks and escapes those inside strings, so an entry
// stays on one line, as the ledger's line-by-line reading needs.
std::optional<std::string> Entry::encodeLine() const {
  try {
    return Json(*this).dump();  // dump throws on invalid UTF-8
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Decodes in place. After false, `out` may hold a mix of new and earlier fields, so it must be
// discarded or decoded into again: reading the ledger pops the entry, and prune reuses it for the
// next line.
bool Entry::decodeLine(std::string_view line, Entry& out) {
  const auto j = parseJson(line);  // nullopt on malformed JSON or invalid UTF-8
  if (!j) return false;
  try {
    from_json(*j, out);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Starts from a fresh entry and returns it only when complete, so a half-filled one does not reach
// the caller.
std::optional<Entry> Entry::decodeLine(std::string_view line) {
  Entry entry;
  if (!decodeLine(line, entry)) return std::nullopt;
  return entry;
}

}  // namespace lumo
