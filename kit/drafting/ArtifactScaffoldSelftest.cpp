/*
 * Exercises the scaffold from form detection to routing and reports each result through a callback
 * instead of a test framework, so a running program can call it as well as a test. The groups
 * share no state and build their own inputs. Each check passes a description and a verdict, and a
 * failed check does not stop the ones after it. An exception in a group becomes one failed check,
 * and the next group still runs.
 */
#include <string>
#include <vector>

#include "kit/base/Text.hpp"
#include "kit/drafting/ArtifactScaffold.hpp"
#include "kit/obligations/ObligationRouter.hpp"

namespace lumo {

namespace {

using Form = ArtifactScaffold::Form;
using Check = std::function<void(const std::string&, bool)>;

// Looks for the kind alone, so a caller learns that such a span was flagged but not which text or
// how many.
bool hasKind(const std::vector<SuppressGrounding::Flag>& flags, SuppressGrounding::Kind kind) {
  for (const auto& f : flags) {
    if (f.kind == kind) return true;
  }
  return false;
}

// Routes a bare obligation that the operator owes and returns only the kind of action. With no app
// or bundle given, the description and the space are all that vary, so a result can be traced to
// the wording.
ObligationAction::Case routed(const std::string& description, const std::string& space,
                              std::optional<std::string> app = std::nullopt,
                              std::optional<std::string> bundle = std::nullopt) {
  ObligationSignals signals;
  signals.description = description;
  signals.direction = "i_owe";
  signals.citationApp = std::move(app);
  signals.citationBundleID = std::move(bundle);
  return ObligationRouter::route(signals, space, true).action.kind;
}

void formChecks(const Check& check) {
  // Beside plain examples the table pins the edges of substring matching. "docker" and "planet"
  // count as documents through "doc" and "plan", "slideshow" is a deck through "slides", and "move
  // the slide" stays generic because that cue needs a space after it. The board deck line also
  // holds "review", a document cue, and shows that decks are tried first.
  const std::vector<std::pair<std::string, Form>> cases = {
      {"Score the journal file against the 3-gate rubric and emit GO/NO-GO", Form::doc},
      {"write the Q3 report", Form::doc},
      {"write the onboarding email for new hires", Form::email},
      {"prepare the board deck for the review", Form::deck},
      {"redactar la propuesta del proyecto", Form::doc},
      {"escribir el correo de bienvenida", Form::email},
      {"the thing about the widget", Form::generic},
      {"prepare a summary deck", Form::deck},
      {"fix the docker image", Form::doc},
      {"reach the planet", Form::doc},
      {"export the slideshow", Form::deck},
      {"move the slide", Form::generic},
  };
  for (const auto& [text, form] : cases) {
    check("scaffold/form: \"" + text + "\" is " + toString(form),
          ArtifactScaffold::detectForm(text) == form);
  }
}

// Builds the same obligation without a date, with one and once more without, so that differences
// come only from the date and the last build can be compared with the first.
void docChecks(const Check& check) {
  const std::string rubric = "Score the journal file against the 3-gate rubric and emit GO/NO-GO";
  const std::string space = "Acme Labs";
  const auto doc = ArtifactScaffold::build(rubric, space, std::nullopt);
  const auto& b = doc.body;
  check("scaffold/doc: the rubric obligation builds a doc", doc.form == Form::doc);
  check("scaffold/doc: title line and the four headings",
        text::contains(b, "# " + rubric + "\n") && text::contains(b, "## Summary\n") &&
            text::contains(b, "## Context\n") && text::contains(b, "## Details\n") &&
            text::contains(b, "## Next steps\n"));
  // Both lines are matched up to the line break, so extra words after the space's name or the
  // placeholder would fail the check.
  check("scaffold/doc: names the space, never invents a due date",
        text::contains(b, "**For:** " + space + "\n") &&
            text::contains(b, "**Due:** [fill in: due date]\n"));
  // A loose lower bound, so rewording a section need not break it. This body has seven: one each
  // in the comment, the due date, the summary, the context and the next steps, and two in the
  // details.
  check("scaffold/doc: at least three placeholders", ArtifactScaffold::placeholderCount(b) >= 3);
  check("scaffold/doc: no ungrounded span",
        ArtifactScaffold::ungroundedSpans(b, rubric, space, std::nullopt).empty());
  check("scaffold/doc: no filler phrase", !ObligationRouter::containsForbiddenBoilerplate(b));
  // The slug up to "rubric" is exactly 48 characters long, so the cut drops "-and-emit-go-no-go"
  // and leaves no dash to trim.
  check("scaffold/doc: file name cut at 48 characters",
        doc.fileName == "lumo-score-the-journal-file-against-the-3-gate-rubric.md");

  const auto dated = ArtifactScaffold::build(rubric, space, "2026-08-01");
  check("scaffold/doc: a due date on file is shown",
        text::contains(dated.body, "**Due:** 2026-08-01\n") &&
            !text::contains(dated.body, "[fill in: due date]"));
  // The same date must go to both calls. Left out of the second, it would no longer be among the
  // words that back the body.
  check("scaffold/doc: the due date grounds itself",
        ArtifactScaffold::ungroundedSpans(dated.body, rubric, space, "2026-08-01").empty());

  const auto twice = ArtifactScaffold::build(rubric, space, std::nullopt);
  // Compares form, file name and body together, through the defaulted equality of `Result`.
  check("scaffold/doc: building twice gives the same result", twice == doc);
}

// Each sample is checked for its form's fixed lines and then for spans that nothing on file backs,
// since the template's own words must not be flagged either.
void otherFormChecks(const Check& check) {
  const std::string space = "Acme Labs";
  const std::string mail = "write the onboarding email for new hires";
  const auto email = ArtifactScaffold::build(mail, space, std::nullopt);
  check("scaffold/email: subject, invented nothing, ends .txt",
        email.form == Form::email && text::contains(email.body, "Subject: " + mail + "\n") &&
            text::contains(email.body, "To: [fill in: recipient]\n") &&
            text::contains(email.body, "Hi [fill in: name],\n") &&
            text::contains(email.body, "[fill in: the message]\n") &&
            text::contains(email.body, "[fill in: your name]\n") &&
            text::endsWith(email.fileName, ".txt"));
  check("scaffold/email: no ungrounded span",
        ArtifactScaffold::ungroundedSpans(email.body, mail, space, std::nullopt).empty());

  // "review" is a document cue, so this text also depends on decks being tried first.
  const std::string deckText = "prepare the board deck for the quarterly review";
  const auto deck = ArtifactScaffold::build(deckText, space, std::nullopt);
  check("scaffold/deck: opening, a section per slide, closing",
        deck.form == Form::deck && text::contains(deck.body, "## Opening\n- " + deckText + "\n") &&
            text::contains(deck.body, "## [fill in: section]\n") &&
            text::contains(deck.body, "## Closing / next steps\n"));
  check("scaffold/deck: no ungrounded span",
        ArtifactScaffold::ungroundedSpans(deck.body, deckText, space, std::nullopt).empty());

  // The language is passed in, while the form is left to detection: "propuesta" makes it a full
  // document, which is why the summary and context headings are expected.
  const std::string propuesta = "redactar la propuesta del proyecto";
  const auto es = ArtifactScaffold::build(propuesta, "Cliente Uno", std::nullopt, std::nullopt,
                                          CallLanguage::es);
  check("scaffold/es: Spanish headings keep the English marker",
        text::contains(es.body, "## Resumen\n") && text::contains(es.body, "## Contexto\n") &&
            text::contains(es.body, "[fill in:"));
  check("scaffold/es: no ungrounded span",
        ArtifactScaffold::ungroundedSpans(es.body, propuesta, "Cliente Uno", std::nullopt).empty());

  // Three spaces trim to nothing. No cue matches, the title becomes a placeholder and the file
  // name falls back to its fixed stem.
  const auto blank = ArtifactScaffold::build("   ", space, std::nullopt);
  check("scaffold/blank: generic skeleton titled with a placeholder",
        blank.form == Form::generic &&
            text::startsWith(blank.body, "# [fill in: what you owe]\n") &&
            blank.fileName == "lumo-obligation.md");
  check("scaffold/blank: no ungrounded span",
        ArtifactScaffold::ungroundedSpans(blank.body, "   ", space, std::nullopt).empty());
  check("scaffold/name: no letters or digits gives the stem obligation",
        ArtifactScaffold::fileName(Form::doc, "!!! ???") == "lumo-obligation.md");
  // The slug is 47 letters, a dash and "b". Cutting it to 48 characters leaves the dash at the
  // end, and the expected name shows it removed.
  check("scaffold/name: a cut ending in \"-\" loses it",
        ArtifactScaffold::fileName(Form::doc, std::string(47, 'a') + " b") ==
            "lumo-" + std::string(47, 'a') + ".md");
}

void groundingAndRoutingChecks(const Check& check) {
  // The opposite case to the clean bodies above: an amount, an address and a line reference that
  // neither the description nor the space contains. Without it, a check that flagged nothing at
  // all would pass the other groups.
  const auto flags = ArtifactScaffold::ungroundedSpans(
      "## Summary\nWire $9,999 to payments@outside-vendor.example and reference SOW line 32.",
      "write the report", "Acme Labs", std::nullopt);
  check("scaffold/grounding: an amount, an address and a line reference are flagged",
        hasKind(flags, SuppressGrounding::Kind::amount) &&
            hasKind(flags, SuppressGrounding::Kind::email) &&
            hasKind(flags, SuppressGrounding::Kind::structuralRef));
  // Only rules out a scaffold; which other action is chosen is left open.
  check("scaffold/route: an owed reply never starts a scaffold",
        routed("send the revised Q3 quote", "acme") != ObligationAction::Case::startWithScaffold);
  check("scaffold/route: a build fix in a terminal opens its context",
        routed("fix the build", "acme", "Terminal", "com.apple.Terminal") ==
            ObligationAction::Case::openContext);
  check("scaffold/route: the rubric obligation starts a scaffold",
        routed("Score the journal file against the 3-gate rubric and emit GO/NO-GO", "acme") ==
            ObligationAction::Case::startWithScaffold);
}

}  // namespace

void runArtifactScaffoldSelftest(const std::function<void(const std::string&, bool)>& check) {
  // Each group runs inside its own handler. A throw skips the rest of that group, and its message
  // is reported as a failed check under the group's name.
  const auto guarded = [&](const char* group, auto&& run) {
    try {
      run(check);
    } catch (const std::exception& e) {
      check(std::string("scaffold/") + group + ": threw " + e.what(), false);
    }
  };
  // This order is the order in which callbacks arrive.
  guarded("form", formChecks);
  guarded("doc", docChecks);
  guarded("forms", otherFormChecks);
  guarded("grounding", groundingAndRoutingChecks);
}

}  // namespace lumo
