/*
 * Sorts a commitment by what sort of work it calls for and picks the button offered for it. The
 * description is lowered once, scanned as plain substrings for cue phrases and searched with two
 * time-limited patterns; the hits become weighted votes per kind, and `decide` answers `unknown`
 * unless one kind leads clearly. `route` then combines that kind with whether the cited place can
 * be opened and hands both to `cta`. The recipient predicates reuse the same phrase lists and
 * helpers but return a plain bool. The helpers expect text that has been through `lowered`.
 */
#include "kit/obligations/ObligationRouter.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/obligations/OpenContextPlan.hpp"

namespace lumo {

namespace {

// Compared by exact equality with the stored direction, so another spelling or case counts as
// neither side owing.
constexpr std::string_view kIOwe = "i_owe";
constexpr std::string_view kTheyOwe = "they_owe";

// Case-sensitive prefixes: the macOS bundle ids, then the desktop-entry ids of the same
// applications on Linux.
constexpr std::array<std::string_view, 19> kComputerBundles = {"com.apple.Terminal",
                                                               "com.googlecode.iterm2",
                                                               "com.microsoft.VSCode",
                                                               "com.todesktop.",
                                                               "com.apple.dt.Xcode",
                                                               "com.sublimetext",
                                                               "com.jetbrains.",
                                                               "dev.warp.Warp-Stable",
                                                               "com.github.wez.wezterm",
                                                               "com.mitchellh.ghostty",
                                                               "org.gnome.Terminal",
                                                               "org.gnome.Console",
                                                               "org.kde.konsole",
                                                               "code",
                                                               "cursor",
                                                               "jetbrains-",
                                                               "sublime_text",
                                                               "dev.warp.Warp",
                                                               "org.wezfurlong.wezterm"};

// Searched for inside the lower-cased app name, so every entry has to be lower case. Being
// substrings, they also hit longer names: "iterm" finds "iterm2".
constexpr std::array<std::string_view, 20> kComputerApps = {
    "terminal",  "iterm",  "iterm2",       "code",      "visual studio code",
    "cursor",    "xcode",  "sublime text", "jetbrains", "intellij",
    "webstorm",  "goland", "warp",         "hyper",     "ghostty",
    "alacritty", "nova",   "bbedit",       "vim",       "nvim"};

// The lookahead rejects "to" followed by a verb or an article: "email permanently to prevent"
// names no recipient, while "forward the numbers to finance" does. The `\b` closing the lookahead
// makes it compare whole words, so "to theresa" still matches although it begins with "the". When
// one "to" is rejected, the lazy `.+?` can stretch on to a later one. The pattern is built on
// first use and kept.
const Regex& englishSendTo() {
  static const Regex pattern(
      R"(\b(send|reply|email|write|forward)\b.+?\bto\b\s+(?!(?:)"
      "prevent|avoid|stop|fix|ensure|keep|unblock|make|get|allow|enable|disable|update|review|"
      "confirm|verify|test|check|remove|delete|add|complete|finish|start|begin|run|build|ship|"
      "land|merge|deploy|the|a|an|all|any|my|our|your|its|be|have|do"
      R"()\b)\p{L}{2,})");
  return pattern;
}

// `.+` needs at least one character between verb and preposition, and a single space will do:
// "contestar a jose" matches.
const Regex& spanishSendTo() {
  static const Regex pattern(
      R"(\b(enviar|contestar|responder|mandar|escribir)\b.+\b(a|para)\b\s+\p{L}{2,})");
  return pattern;
}

// Expects lowered text, since the phrases are lower case and compared byte for byte. The answer is
// yes or no: several hits in one list weigh no more than one, and an empty list gives false.
bool matchesAny(std::string_view text, const ObligationRouter::Phrases& phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](std::string_view phrase) { return text.find(phrase) != text.npos; });
}

bool matchesAny(std::string_view text, const ObligationRouter::Phrases& english,
                const ObligationRouter::Phrases& spanish) {
  return matchesAny(text, english) || matchesAny(text, spanish);
}

// Locale-independent lower case, composed, so a decomposed accent in the description
// still meets the composed spelling of a name.
std::string lowered(std::string_view text) {
  std::string out = text::toLower(text);
  // ASCII text holds no combining marks, so composing it would change nothing and is skipped.
  return text::isAscii(out) ? out : text::nfc(out);
}

// The known people a test may look for: lower-cased, at least two characters.
std::vector<std::string> usablePeople(const std::vector<std::string>& people) {
  std::vector<std::string> out;
  for (const auto& person : people) {
    // The length test also keeps empty names out. `find("")` succeeds in every text, so one blank
    // entry would make each description appear to name a person.
    if (text::characterCount(person) >= 2) out.push_back(lowered(person));
  }
  return out;
}

bool mentionsPerson(std::string_view text, const std::vector<std::string>& people) {
  return std::any_of(people.begin(), people.end(),
                     [&](const std::string& name) { return text.find(name) != text.npos; });
}

// nullopt when a pattern could not finish within the time limit.
std::optional<bool> sendToPerson(std::string_view text, const std::vector<std::string>& people) {
  // Each pattern gets its own time limit, so one call can use up to two of them. A timeout in the
  // first ends the search at once, without trying the second or the name check below.
  for (const Regex* pattern : {&englishSendTo(), &spanishSendTo()}) {
    const auto found = pattern->trySearch(text, kUntrustedRegexLimitMs);
    if (!found) return std::nullopt;
    if (*found) return true;
  }
  // Catches a known name after a bare preposition when no send verb is present, as in "talk to
  // marta".
  for (const auto& name : people) {
    for (std::string_view lead : {"to ", "a ", "para "}) {
      if (text.find(std::string(lead) + name) != text.npos) return true;
    }
  }
  return false;
}

// The cheap name test comes first, so a description naming a known person is a hard recipient
// without running a pattern and cannot end in a timeout.
std::optional<bool> hardRecipient(std::string_view text, const std::vector<std::string>& people) {
  if (mentionsPerson(text, people)) return true;
  const auto sendTo = sendToPerson(text, people);
  if (!sendTo) return std::nullopt;
  if (*sendTo) return true;
  return matchesAny(text, ObligationRouter::recipientPhrases);
}

// A bundle id that matches no prefix is not a final no: the app name is still tried. Without
// either field the answer is false.
bool isComputerCitation(const ObligationSignals& signals) {
  if (signals.citationBundleID) {
    const std::string& id = *signals.citationBundleID;
    if (std::any_of(kComputerBundles.begin(), kComputerBundles.end(),
                    [&](std::string_view prefix) { return id.starts_with(prefix); })) {
      return true;
    }
  }
  if (signals.citationApp) {
    const std::string app = lowered(*signals.citationApp);
    return std::any_of(kComputerApps.begin(), kComputerApps.end(),
                       [&](std::string_view name) { return app.find(name) != app.npos; });
  }
  return false;
}

// Step 5 of the decision: a clear lead wins; a deliverable or a computer task outvoting
// the self-task default by one point still wins.
ObligationKind decide(const std::map<ObligationKind, int>& tally) {
  if (tally.empty()) return ObligationKind::unknown;
  auto top = tally.begin();
  for (auto it = tally.begin(); it != tally.end(); ++it) {
    // On a tie the kind declared first stays on top, but this never decides the result: a tie
    // leaves a lead of 0, which ends in `unknown`.
    if (it->second > top->second) top = it;
  }
  // A single vote is too little even when nothing competes, so a call that merely mentions a known
  // person stays `unknown`.
  if (top->second <= 1) return ObligationKind::unknown;
  // Kept optional so that a lone kind, which wins with two votes or more, is told apart from one
  // with a competitor to beat.
  std::optional<int> runnerUp;
  for (auto it = tally.begin(); it != tally.end(); ++it) {
    if (it != top) runnerUp = std::max(runnerUp.value_or(it->second), it->second);
  }
  if (!runnerUp) return top->first;
  const int lead = top->second - *runnerUp;
  if (lead >= 2) return top->first;
  if (lead == 1 && (top->first == ObligationKind::produceArtifact ||
                    top->first == ObligationKind::doOnComputer)) {
    const auto self = tally.find(ObligationKind::selfTask);
    if (self != tally.end() && self->second == *runnerUp) return top->first;
  }
  return ObligationKind::unknown;
}

}  // namespace

// `unknown` leaves the switch for the final return, so a value outside the enumerators also gets a
// valid string.
std::string toString(ObligationKind kind) {
  switch (kind) {
    case ObligationKind::replyToPerson:
      return "replyToPerson";
    case ObligationKind::produceArtifact:
      return "produceArtifact";
    case ObligationKind::doOnComputer:
      return "doOnComputer";
    case ObligationKind::selfTask:
      return "selfTask";
    case ObligationKind::schedule:
      return "schedule";
    case ObligationKind::unknown:
      break;
  }
  return "unknown";
}

// Compares with the output of `toString` for each entry of `kAllObligationKinds`, so a new kind
// must be added to both or it will not read back. The text "unknown" parses to a kind; it is not a
// failure.
std::optional<ObligationKind> parseObligationKind(std::string_view text) {
  for (ObligationKind kind : kAllObligationKinds) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

void to_json(nlohmann::json& j, ObligationKind kind) { j = toString(kind); }

void from_json(const nlohmann::json& j, ObligationKind& kind) {
  // A value that is not a string already throws a type error inside `get`. In both failures `kind`
  // keeps its previous value.
  const auto parsed = parseObligationKind(j.get<std::string>());
  if (!parsed) {
    throw nlohmann::json::other_error::create(501, "not an obligation kind: " + j.dump(), &j);
  }
  kind = *parsed;
}

ObligationSignals ObligationSignals::from(const StoredCommitment& commitment,
                                          std::vector<std::string> people,
                                          std::optional<std::string> spaceDisplay,
                                          const std::optional<JournalCitation>& citation) {
  ObligationSignals signals{
      .description = commitment.description,
      .direction = commitment.direction,
      .source = commitment.source,
      .sourceFile = commitment.sourceFile,
      .people = std::move(people),
      .spaceDisplay = std::move(spaceDisplay),
  };
  // Without a citation all three fields stay empty, so the description and direction have to carry
  // the decision without any computer evidence.
  if (citation) {
    signals.citationApp = citation->app;
    signals.citationBundleID = citation->bundleID;
    signals.citationTitle = citation->windowTitle;
  }
  return signals;
}

// A hit here counts only together with one from `configObjects` and with nobody named. The pair
// stops "update the email template" from reading "email " as a reply cue. Accented entries in
// these lists must be in composed form, because `lowered` composes the text they are compared
// with.
const ObligationRouter::Phrases ObligationRouter::configVerbs = {
    "point ",     "repoint ",     "re-point ", "set ",    "reset ",       "update ",  "configure ",
    "config ",    "reconfigure ", "change ",   "switch ", "aim ",         "apuntar",  "configurar",
    "actualizar", "cambiar",      "ajustar",   "fijar",   "reconfigurar", "reapuntar"};
const ObligationRouter::Phrases ObligationRouter::configObjects = {
    "email",         "e-mail",     "correo",    "identity", "identidad", "git identity",
    "webhook",       "template",   "plantilla", "signing",  "config",    "configuration",
    "configuración", "settings",   "ajustes",   "endpoint", "url",       "dns",
    "credential",    "credencial", "account",   "cuenta"};
const ObligationRouter::Phrases ObligationRouter::scheduleEN = {
    "schedule",  "block time",   "set up a call", "set up a meeting", "book a",
    "meet with", "meeting with", "hop on a call", "sync with"};
const ObligationRouter::Phrases ObligationRouter::scheduleES = {
    "agendar",      "agendar una", "bloquear tiempo", "reunión con",
    "reunirme con", "llamar a",    "llamada con",     "cita con"};
// The trailing spaces matter at the end of a text too: `classify` trims first, so "check the
// email" contains no "email " and gives no reply cue.
const ObligationRouter::Phrases ObligationRouter::replyEN = {
    "reply",     "respond",   "answer",     "send ",       "send the", "email ",
    "follow up", "follow-up", "write back", "get back to", "ping "};
const ObligationRouter::Phrases ObligationRouter::replyES = {
    "contestar", "responder",  "enviar ",         "enviar el",
    "enviar la", "escribir a", "dar seguimiento", "mandar "};
// A hit here also cancels the vote for a bare reply cue: "draft a reply" contains "reply" but goes
// to produceArtifact with 5 votes and no rival.
const ObligationRouter::Phrases ObligationRouter::produceEN = {
    "write ", "draft ",    "prepare ", "compose ", "produce ",   "score ",    "review ",
    "emit ",  "document ", "author ",  "redline ", "summarize ", "summarise "};
const ObligationRouter::Phrases ObligationRouter::produceES = {
    "escribir ", "redactar ", "preparar ", "borrador ",
    "revisar ",  "evaluar ",  "emitir ",   "documentar "};
const ObligationRouter::Phrases ObligationRouter::doEN = {
    "fix ",        "run ",      "deploy ",  "build ",   "implement ", "code ",
    "merge ",      "debug ",    "install ", "compile ", "ship the",   "land the",
    "open the pr", "open a pr", "push the", "rebase "};
const ObligationRouter::Phrases ObligationRouter::doES = {"arreglar ",  "corregir ",    "correr ",
                                                          "desplegar ", "implementar ", "compilar ",
                                                          "depurar ",   "instalar ",    "mergear "};
// A hit counts as much as a known name: it makes the recipient hard and switches off the
// configuration trap.
const ObligationRouter::Phrases ObligationRouter::recipientPhrases = {
    "to you",  "for you", "let you know", "te envío", "te mando",
    "para ti", "contigo", "les envío",    "les mando"};
const ObligationRouter::Phrases ObligationRouter::forbiddenBoilerplate = {
    "quick follow-up",
    "on your radar",
    "i hope this finds you well",
    "hope this email finds you",
    "just checking in",
    "circling back",
    "touching base",
    "please don't hesitate",
    "looking forward to hearing",
    "best,",
    "best regards",
    "kind regards",
    "warm regards",
    "espero que te encuentres bien",
    "espero que se encuentre bien",
    "solo quería dar seguimiento",
    "quedó en tu radar",
    "en tu radar",
    "sin más por el momento",
    "saludos cordiales",
    "quedo atento",
    "un cordial saludo"};

bool ObligationRouter::namesAPerson(const ObligationSignals& signals) {
  const std::string text = lowered(signals.description);
  return mentionsPerson(text, usablePeople(signals.people)) || matchesAny(text, recipientPhrases);
}

// A pattern that times out reads as no hard recipient, so an overrun cannot produce a positive
// answer.
bool ObligationRouter::hasHardRecipientSignal(const ObligationSignals& signals) {
  return hardRecipient(lowered(signals.description), usablePeople(signals.people)).value_or(false);
}

bool ObligationRouter::hasRecipientSignal(const ObligationSignals& signals) {
  if (hasHardRecipientSignal(signals)) return true;
  if (signals.direction == kTheyOwe) return true;
  // With a direction that is neither side, only a hard signal counts; the cue phrases below are
  // read for what the operator owes.
  if (signals.direction != kIOwe) return false;
  const std::string text = lowered(signals.description);
  return matchesAny(text, replyEN, replyES) && !matchesAny(text, produceEN, produceES) &&
         !matchesAny(text, doEN, doES) && !matchesAny(text, scheduleEN, scheduleES);
}

ObligationKind ObligationRouter::classify(const ObligationSignals& signals) {
  const std::string trimmed = text::trimWhitespace(signals.description);
  // Runs before the direction test, so even something owed to the operator stays `unknown` when
  // fewer than three characters remain after trimming.
  if (text::characterCount(trimmed) < 3) return ObligationKind::unknown;
  const std::string text = lowered(trimmed);
  const std::vector<std::string> people = usablePeople(signals.people);

  const bool scheduleCue = matchesAny(text, scheduleEN, scheduleES);
  // What others owe skips the vote and the patterns: a meeting cue makes it a schedule, anything
  // else a message to the person.
  if (signals.direction == kTheyOwe) {
    return scheduleCue ? ObligationKind::schedule : ObligationKind::replyToPerson;
  }

  const bool named = mentionsPerson(text, people) || matchesAny(text, recipientPhrases);
  // Marks a settings task whose object merely sounds like mail. While it holds, the send-to search
  // is skipped, `hard` stays false and reply cues are ignored, so none of the reply votes below
  // can be cast.
  const bool trap = !named && matchesAny(text, configVerbs) && matchesAny(text, configObjects);
  // The send-to search is the one costly step: run it at most once.
  bool sendTo = false, hard = false;
  if (!trap) {
    const auto found = sendToPerson(text, people);
    if (!found) return ObligationKind::unknown;  // fail closed on a runaway match
    sendTo = *found;
    hard = mentionsPerson(text, people) || sendTo || matchesAny(text, recipientPhrases);
  }
  const bool replyCue = !trap && matchesAny(text, replyEN, replyES);
  const bool produceCue = matchesAny(text, produceEN, produceES);
  const bool doCue = matchesAny(text, doEN, doES);
  const bool computer = isComputerCitation(signals);
  const bool owed = signals.direction == kIOwe;

  std::map<ObligationKind, int> tally;
  // `operator[]` starts a missing kind at 0, so only kinds that received a vote appear in the
  // tally; `decide` relies on that to recognise a lone kind.
  const auto vote = [&](ObligationKind kind, int votes) { tally[kind] += votes; };
  if (scheduleCue) vote(ObligationKind::schedule, 4);
  // The reply votes add up: "reply to marta about the sow" with Marta known gets 5 here, 4 for the
  // cue with a hard recipient and 1 for being owed, 10 in all. "send the revised q3 quote" gets 3
  // from the last rule alone and still wins, because a reply cue suppresses the self-task vote.
  if (!trap && sendTo) vote(ObligationKind::replyToPerson, 5);
  if (replyCue && hard) vote(ObligationKind::replyToPerson, 4);
  if (replyCue && owed && !produceCue && !doCue && !scheduleCue) {
    vote(ObligationKind::replyToPerson, hard ? 1 : 3);
  }
  if (produceCue) vote(ObligationKind::produceArtifact, hard ? 4 : 5);
  if (doCue) vote(ObligationKind::doOnComputer, computer ? 6 : 4);
  // Weak evidence from the app alone. "think through the pricing options" seen in a terminal gives
  // doOnComputer 2 against selfTask 3, which is no clear lead and so `unknown`.
  if (!doCue && computer && !replyCue && !produceCue && !scheduleCue) {
    vote(ObligationKind::doOnComputer, 2);
  }
  if (trap) vote(ObligationKind::doOnComputer, 4);
  // The default for work with no recipient, meeting or reply cue. It drops to 1 beside a
  // deliverable or task cue, so "write the sow draft" wins by 5 to 1.
  if (owed && !hard && !scheduleCue && !replyCue) {
    vote(ObligationKind::selfTask, produceCue || doCue ? 1 : 3);
  }
  if (signals.source == FactSource::call && hard) vote(ObligationKind::replyToPerson, 1);
  return decide(tally);
}

// The returned kind can differ from the one passed in: a schedule that cannot be offered comes
// back as `unknown` with the evidence button. `contextOpenable` affects doOnComputer and selfTask
// alone; a deliverable starts from a scaffold either way.
ObligationCTA ObligationRouter::cta(ObligationKind kind, const std::string& space,
                                    bool scheduleAvailable, bool contextOpenable) {
  switch (kind) {
    case ObligationKind::replyToPerson:
      return {kind, ObligationAction::draftReply(space), "Draft reply ↩"};
    case ObligationKind::produceArtifact:
      return {kind, ObligationAction::startWithScaffold(space), "Start it ↩"};
    case ObligationKind::doOnComputer:
    case ObligationKind::selfTask:
      if (contextOpenable) {
        return {kind, ObligationAction::openContext(space), "Pick up where you left off ↩"};
      }
      return {kind, ObligationAction::showEvidence(space), "Show me ↩"};
    case ObligationKind::schedule:
      if (scheduleAvailable) return {kind, ObligationAction::blockTime(space), "Block time ↩"};
      break;
    case ObligationKind::unknown:
      break;
  }
  return {ObligationKind::unknown, ObligationAction::showEvidence(space), "Show me ↩"};
}

ObligationCTA ObligationRouter::route(const ObligationSignals& signals, const std::string& space,
                                      bool scheduleAvailable) {
  // Worked out before the kind is known, from the citation fields and the description; `cta`
  // ignores it for kinds that do not reopen a place.
  const bool openable =
      OpenContextPlan::canOpen(signals.citationApp, signals.citationBundleID, signals.citationTitle,
                               std::nullopt, signals.description);
  return cta(classify(signals), space, scheduleAvailable, openable);
}

// Lowers the text itself, so callers can pass a draft in any case.
bool ObligationRouter::containsForbiddenBoilerplate(std::string_view text) {
  return matchesAny(lowered(text), forbiddenBoilerplate);
}

}  // namespace lumo
