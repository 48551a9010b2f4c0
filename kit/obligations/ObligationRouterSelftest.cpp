/*
 * Exercises the obligation router and its neighbours, reporting each result through a callback as
 * a name and a bool. Most groups are tables or single calls on signals built in memory, so a new
 * case is usually one more row. One group goes through a real file store in a temporary directory,
 * to show that stored commitments still route and reopen as expected. The groups share no state
 * beyond the callback.
 */
#include "kit/obligations/ObligationRouterSelftest.hpp"

#include <filesystem>
#include <vector>

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/extraction/ContentDistiller.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/ObligationRouter.hpp"
#include "kit/obligations/OpenContextPlan.hpp"

namespace lumo {

namespace {

using Check = std::function<void(const std::string&, bool)>;
using Kind = ObligationKind;

// Sets no source and no citation, so a result from these signals rests on the description, the
// known people and the fact that the operator owes it.
ObligationSignals owed(std::string description, std::vector<std::string> people = {}) {
  return {.description = std::move(description), .direction = "i_owe", .people = std::move(people)};
}

// Adds the app evidence on top of `owed`: with a task cue it raises the doOnComputer vote from 4
// to 6.
ObligationSignals seenIn(std::string description, std::string app, std::string bundleID) {
  ObligationSignals signals = owed(std::move(description));
  signals.citationApp = std::move(app);
  signals.citationBundleID = std::move(bundleID);
  return signals;
}

void classification(const Check& check) {
  // Contains "email ", which is a reply cue on its own. "point " with "identity" sets the trap for
  // 4 votes and "deploy " adds 4 more, so doOnComputer has 8 against 1 for selfTask and the reply
  // cue is ignored.
  const std::string gitIdentity =
      "Point repo's git identity at GitHub email permanently to prevent future deploy blocks";
  struct Case {
    std::string name;
    ObligationSignals signals;
    Kind kind;
  };
  // Some rows pin a boundary. "contestar a Jose" with José known matches through the Spanish
  // pattern, not through the name. "schedule a review … and write" scores produceArtifact 5
  // against schedule 4 and must stay `unknown`. The one-character person "m" has to be dropped: if
  // it counted, "m" would be found in the text, the self-task vote would vanish and the result
  // would be `unknown`.
  const std::vector<Case> cases = {
      {"empty description", owed(""), Kind::unknown},
      {"two characters", owed(" ok \n"), Kind::unknown},
      {"two characters owed to me", {.description = "ok", .direction = "they_owe"}, Kind::unknown},
      {"reply cue alone", owed("send the revised Q3 quote"), Kind::replyToPerson},
      {"reply to a known person", owed("reply to Marta about the SOW", {"Marta"}),
       Kind::replyToPerson},
      {"owed to me",
       {.description = "Quillmar owes the signed SOW", .direction = "they_owe"},
       Kind::replyToPerson},
      {"owed to me with a meeting cue",
       {.description = "Quillmar to schedule the kickoff", .direction = "they_owe"},
       Kind::schedule},
      {"score and emit", owed("Score the journal file against the 3-gate rubric and emit GO/NO-GO"),
       Kind::produceArtifact},
      {"write the draft", owed("write the SOW draft"), Kind::produceArtifact},
      {"review the redline", owed("review the contract redline"), Kind::produceArtifact},
      {"fix in Terminal", seenIn("fix the build", "Terminal", "com.apple.Terminal"),
       Kind::doOnComputer},
      {"fix in GNOME Terminal", seenIn("fix the build", "Terminal", "org.gnome.Terminal"),
       Kind::doOnComputer},
      {"implement in Cursor",
       seenIn("implement the offline selftest", "Cursor", "com.todesktop.230313mzl4w4u92"),
       Kind::doOnComputer},
      {"think it through", owed("think through the pricing options"), Kind::selfTask},
      {"pensarlo", owed("pensar las opciones de pricing"), Kind::selfTask},
      {"schedule with a known person", owed("schedule a call with Marta", {"Marta"}),
       Kind::schedule},
      {"block time", owed("block time for the board deck"), Kind::schedule},
      {"agendar", owed("agendar una reunión con el equipo"), Kind::schedule},
      {"enviar", owed("enviar la cotización revisada del Q3"), Kind::replyToPerson},
      {"contestar, accented name", owed("contestar a José sobre el contrato", {"José"}),
       Kind::replyToPerson},
      {"contestar, plain name", owed("contestar a Jose sobre el contrato", {"José"}),
       Kind::replyToPerson},
      {"redactar", owed("redactar la propuesta del SOW"), Kind::produceArtifact},
      {"evaluar y emitir", owed("evaluar el archivo del journal y emitir GO/NO-GO"),
       Kind::produceArtifact},
      {"arreglar in Terminal",
       seenIn("arreglar el build de producción", "Terminal", "com.apple.Terminal"),
       Kind::doOnComputer},
      {"git identity", owed(gitIdentity), Kind::doOnComputer},
      {"update the webhook", owed("update the Slack webhook"), Kind::doOnComputer},
      {"set the signing identity", owed("set the commit signing identity to my work key"),
       Kind::doOnComputer},
      {"actualizar el correo", owed("actualizar el correo de facturación de la cuenta"),
       Kind::doOnComputer},
      {"fix the email template", owed("fix the email template"), Kind::doOnComputer},
      {"cambiar el correo", owed("cambiar el correo de la cuenta de deploy"), Kind::doOnComputer},
      {"a named person lifts the trap", owed("email the new webhook URL to Marta", {"Marta"}),
       Kind::replyToPerson},
      {"reply to the email from a person",
       owed("reply to the email from Marta about pricing", {"Marta"}), Kind::replyToPerson},
      {"schedule a review and write",
       owed("schedule a review of the proposal document and write "
            "the summary"),
       Kind::unknown},
      {"the thing", owed("the thing"), Kind::selfTask},
      {"one-character person ignored", owed("think about it with m", {"m"}), Kind::selfTask},
  };
  for (const auto& c : cases) {
    // The expected kind is part of the name, so a failing line shows what was wanted without
    // opening the table.
    check("classify: " + c.name + " → " + toString(c.kind),
          ObligationRouter::classify(c.signals) == c.kind);
  }
  // Repeats two trap cases through `route`, because the action is what a click carries out.
  // Testing for "not draftReply" keeps these checks valid if the kind or the button changes to
  // something else harmless.
  check("route: the git identity task never drafts a reply",
        ObligationRouter::route(owed(gitIdentity), "lumo-core", true).action.kind !=
            ObligationAction::Case::draftReply);
  check("route: cambiar el correo never drafts a reply",
        ObligationRouter::route(owed("cambiar el correo de la cuenta de deploy"), "acme", true)
                .action.kind != ObligationAction::Case::draftReply);
}

void callsToAction(const Check& check) {
  using Case = ObligationAction::Case;
  // `kind` goes in and `resultKind` must come out; they differ in the row where a schedule is not
  // available and falls back to `unknown`.
  struct Row {
    Kind kind;
    bool schedule, openable;
    Kind resultKind;
    Case action;
    std::string title;
  };
  // produceArtifact appears with and without an openable context and expects the same button,
  // while doOnComputer and selfTask change from reopening to showing evidence.
  const std::vector<Row> rows = {
      {Kind::replyToPerson, true, true, Kind::replyToPerson, Case::draftReply, "Draft reply ↩"},
      {Kind::produceArtifact, true, true, Kind::produceArtifact, Case::startWithScaffold,
       "Start it ↩"},
      {Kind::produceArtifact, true, false, Kind::produceArtifact, Case::startWithScaffold,
       "Start it ↩"},
      {Kind::doOnComputer, true, true, Kind::doOnComputer, Case::openContext,
       "Pick up where you left off ↩"},
      {Kind::selfTask, true, true, Kind::selfTask, Case::openContext,
       "Pick up where you left off ↩"},
      {Kind::doOnComputer, true, false, Kind::doOnComputer, Case::showEvidence, "Show me ↩"},
      {Kind::selfTask, true, false, Kind::selfTask, Case::showEvidence, "Show me ↩"},
      {Kind::schedule, true, true, Kind::schedule, Case::blockTime, "Block time ↩"},
      {Kind::schedule, false, true, Kind::unknown, Case::showEvidence, "Show me ↩"},
      {Kind::unknown, true, true, Kind::unknown, Case::showEvidence, "Show me ↩"},
  };
  for (const auto& r : rows) {
    const auto cta = ObligationRouter::cta(r.kind, "acme", r.schedule, r.openable);
    // Compares the whole struct, so a wrong kind, action, space id or title each fails the row.
    // The separate `ends_with` test also holds the table's own titles to the closing return sign.
    const ObligationCTA expected{r.resultKind, {r.action, "acme"}, r.title};
    // The "without" suffixes keep names apart for rows that share a kind, such as doOnComputer
    // with and without a context.
    check("cta: " + toString(r.kind) + (r.schedule ? "" : " without schedule") +
              (r.openable ? "" : " without context") + " → " + r.title,
          cta == expected && cta.title.ends_with("↩"));
  }

  ObligationSignals draft = owed("write the SOW draft");
  check("route: a deliverable starts it without any citation",
        ObligationRouter::route(draft, "acme", true).action ==
            ObligationAction::startWithScaffold("acme"));
  // Gives the same deliverable a citation whose title carries a file path, then expects an
  // unchanged result: for produceArtifact the button does not depend on whether a file can be
  // opened.
  draft.citationApp = "Pages";
  draft.citationTitle = "sow.pages — /Users/ana/sow.pages";
  check("route: a deliverable starts it even when its file can be opened",
        ObligationRouter::route(draft, "acme", true).action ==
            ObligationAction::startWithScaffold("acme"));
  // No window title is set here, so the app and its bundle id have to be enough for the plan to
  // count the place as openable.
  const auto terminal = ObligationRouter::route(
      seenIn("fix the offline selftest", "Terminal", "com.apple.Terminal"), "acme", true);
  check("route: a task seen in Terminal picks up where you left off",
        terminal.action == ObligationAction::openContext("acme") &&
            terminal.title == "Pick up where you left off ↩");
  // "the thing" hits no cue and gets 3 self-task votes by default. With no citation there is
  // nothing to reopen, so the button falls back to the evidence.
  check("route: a self-task with nothing to open shows the evidence",
        ObligationRouter::route(owed("the thing"), "acme", true).action ==
            ObligationAction::showEvidence("acme"));
}

void recipientsAndBoilerplate(const Check& check) {
  // No person, pattern or recipient phrase matches here; "send " on something the operator owes,
  // with no competing cue, is what makes it true.
  check("recipient: a reply cue alone is a recipient",
        ObligationRouter::hasRecipientSignal(owed("send the revised Q3 quote")));
  check("recipient: a deliverable names no one",
        !ObligationRouter::hasRecipientSignal(
            owed("Score the journal file against the 3-gate rubric and emit GO/NO-GO")));
  // Two rules have to hold together. The English pattern must reject "to prevent", and "deploy "
  // must count as a task cue, since otherwise "email " alone would make this a recipient.
  check("recipient: “email … to prevent” is no one",
        !ObligationRouter::hasRecipientSignal(owed("Point repo's git identity at GitHub email "
                                                   "permanently to prevent future deploy blocks")));
  // "forward" is not among the reply phrases and no people are given, so this passes through the
  // English pattern alone.
  check("recipient: a send verb, “to” and a team name is a hard signal",
        ObligationRouter::hasHardRecipientSignal(owed("forward the numbers to finance")));
  // Direction decides by itself: the description holds no cue and no name.
  check("recipient: anything owed to me has a recipient",
        ObligationRouter::hasRecipientSignal(
            {.description = "the signed SOW", .direction = "they_owe"}));

  struct Case {
    std::string text;
    bool forbidden;
  };
  // The texts mix upper case and line breaks on purpose: "Best," has to be found after a newline
  // and in spite of its capital.
  const std::vector<Case> cases = {
      {"Thanks\n\nBest,", true},
      {"Just a quick follow-up on this", true},
      {"Espero que te encuentres bien, saludos", true},
      {"Next: score the journal file.", false},
      {"Hi — quick follow-up on the quote. Wanted to make sure it's on your radar.\nBest,", true},
  };
  for (const auto& c : cases) {
    // `singleLine` is applied because some of the texts contain line breaks and would otherwise
    // split the check's name.
    check("boilerplate: " + text::singleLine(c.text) + (c.forbidden ? " is stock" : " is fine"),
          ObligationRouter::containsForbiddenBoilerplate(c.text) == c.forbidden);
  }
}

// The neighbours the router leans on, through a real store: a last context stamped
// from a captured title survives the file store and plans the reopen.
void storedContexts(const Check& check) {
  // The fresh UUID gives each run its own directory, so runs side by side do not share a store and
  // the removal at the end touches nothing else.
  const auto root =
      std::filesystem::temp_directory_path() / ("lumo-obligation-selftest-" + newUuid());
  const Workspace workspace(root);
  // Setup failure is recorded, not thrown on: the store checks are skipped, "workspace setup" is
  // reported as failed, and control still reaches the cleanup below.
  bool ready = false;
  try {
    workspace.scaffold("Ana Lee");
    workspace.ensureSpace("lumo-core", "Lumo Core", "project", CloudPolicy::onDeviceOnly);
    workspace.ensureSpace("quillmar", "Quillmar", "client", CloudPolicy::redacted);
    ready = true;
  } catch (const std::exception& e) {
    log("selftest", std::string("workspace setup failed: ") + e.what());
  }
  check("store.guard: workspace setup", ready);
  if (ready) {
    FileMemoryStore store(workspace);
    StoredCommitment task{.description = "fix the offline selftest",
                          .direction = "i_owe",
                          .sourceFile = "perception",
                          .source = FactSource::perception};
    // The path appears only inside the window title, so the checks below show that
    // `LastContext::from` extracts it and that it survives being written and read back.
    task.lastContext = LastContext::from("org.gnome.TextEditor", "Text Editor",
                                         "selftest.cpp — /home/ana/lumo/selftest.cpp");
    StoredCommitment quote{.description = "send the revised Q3 quote",
                           .direction = "i_owe",
                           .sourceFile = "perception"};
    // An exception here is logged and the checks still run. With nothing stored, `kept` is false
    // and they report failures.
    try {
      store.addCommitments("lumo-core", {task});
      store.addCommitments("quillmar", {quote});
    } catch (const std::exception& e) {
      log("selftest", std::string("storing commitments failed: ") + e.what());
    }
    const auto stored = store.commitments("lumo-core");
    // The size test must come first: `front()` on an empty vector is undefined behaviour. The
    // later checks reuse `kept` for the same reason.
    const bool kept = stored.size() == 1 && stored.front().lastContext == task.lastContext;
    check("lastContext: the stamped context survives the store", kept);
    check("lastContext: the document path comes from the captured title",
          kept && stored.front().lastContext->docPath == "/home/ana/lumo/selftest.cpp");
    // When the context was lost, a default target stands in, so the next check reports a failure
    // without `front()` being touched.
    const auto target =
        kept ? OpenContextPlan::plan(stored.front().lastContext, std::nullopt, task.description)
             : OpenContextTarget{};
    check("openContext: the stored context plans the file to reopen",
          target.filePath == "/home/ana/lumo/selftest.cpp" && !target.showEvidence &&
              target.isActionable());
    check("openContext: a context with only a title is not actionable",
          !LastContext::from("", "", "Untitled").isActionable());
    // Covers the path from a stored commitment through `ObligationSignals::from` to a button. With
    // no people and no citation, "send " alone brings 3 reply votes, enough for a draft in the
    // client's own space.
    const auto quotes = store.commitments("quillmar");
    check("route: the client's stored quote drafts a reply",
          quotes.size() == 1 &&
              ObligationRouter::route(
                  ObligationSignals::from(quotes.front(), {}, "Quillmar", std::nullopt), "quillmar",
                  true)
                      .action == ObligationAction::draftReply("quillmar"));
  }
  // Sits outside the `ready` block so that a half-built workspace is removed as well. The
  // error-code overloads do not throw on a file system error; the check that follows tells whether
  // the directory is really gone.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  check("store.guard: the temporary workspace is removed", !std::filesystem::exists(root, ignored));
}

void distilledBlocks(const Check& check) {
  const Observation mail{.at = "2026-07-12T09:00:00Z",
                         .until = "2026-07-12T09:02:00Z",
                         .space = "quillmar",
                         .app = "org.mozilla.Thunderbird",
                         .appName = "Thunderbird",
                         .title = "Re: Q3 quote",
                         .text = "I'll send the revised Q3 quote to Marta by friday"};
  // Same text seen again later, with different times. One block must remain, and its source must
  // equal the first observation, which the differing times make distinguishable from the second.
  Observation again = mail;
  again.at = "2026-07-12T09:05:00Z";
  again.until = again.at;
  const auto blocks = ContentDistiller::distinctBlocksWithSource({mail, again}, 20, 5);
  check("distiller: one block per distinct text, with the observation it came from",
        blocks.size() == 1 && blocks.front().source == mail && blocks.front().text == *mail.text);
}

}  // namespace

// Each group builds its own data, so their order affects nothing but the order of the reported
// names.
void runObligationRouterSelftest(const Check& check) {
  classification(check);
  callsToAction(check);
  recipientsAndBoilerplate(check);
  storedContexts(check);
  distilledBlocks(check);
}

}  // namespace lumo
