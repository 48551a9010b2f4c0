/*
 * Pins down what the scaffold writes, down to exact text, and runs its self-check inside the test
 * framework. The cases go through `build` and read the returned form, name and body, so they need
 * no files or set-up. Whole-body comparisons fix the wording, while the smaller ones cover odd
 * descriptions, empty dates and detected Spanish.
 */
#include "kit/drafting/ArtifactScaffold.hpp"

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

using Form = ArtifactScaffold::Form;

TEST(ArtifactScaffold, SelftestPassesEveryCheck) {
  // Failures are gathered so that one run lists them all. The count guards against a self-check
  // that makes no calls, which would otherwise look like a pass.
  std::vector<std::string> failed;
  int count = 0;
  runArtifactScaffoldSelftest([&](const std::string& description, bool passed) {
    ++count;
    if (!passed) failed.push_back(description);
  });
  EXPECT_GT(count, 0);
  EXPECT_TRUE(failed.empty()) << text::join(failed, "\n");
}

TEST(ArtifactScaffold, DocumentSkeletonWordForWord) {
  // The stray spaces and the line break around the inputs must not reach the body or the file
  // name.
  const auto r = ArtifactScaffold::build("  write the Q3 report\n", " Acme Labs ", "2026-08-01");
  EXPECT_EQ(
      r.body,
      "# write the Q3 report\n\n<!-- auto-staged scaffold \u00B7 grounded only in what was "
      "captured \u00B7 [fill in: \u2026] marks anything not on file \u00B7 delete this file to "
      "discard -->\n\n**Obligation:** write the Q3 report\n**For:** Acme Labs\n**Due:** "
      "2026-08-01\n\n## Summary\n[fill in: one-paragraph summary]\n\n## Context\n[fill in: "
      "background \u2014 the facts on file live in the space notes]\n\n## Details\n- [fill in: "
      "first point]\n- [fill in: second point]\n\n## Next steps\n- [fill in: what happens "
      "next]\n");
  // One each in the comment, the summary, the context and the next steps, and two in the details.
  // The space and the date are known, so their lines have none.
  EXPECT_EQ(ArtifactScaffold::placeholderCount(r.body), 6u);
  EXPECT_EQ(r.fileName, "lumo-write-the-q3-report.md");
}

TEST(ArtifactScaffold, GenericSkeletonWithoutSpaceOrDate) {
  const auto r = ArtifactScaffold::build("the thing about the widget", "", std::nullopt);
  EXPECT_EQ(r.form, Form::generic);
  EXPECT_TRUE(text::contains(r.body,
                             "**For:** [fill in: context / client]\n**Due:** [fill in: "
                             "due date]\n\n## Outline\n- [fill in: first point]\n- [fill "
                             "in: second point]\n\n## Next steps\n"));
}

TEST(ArtifactScaffold, AwkwardDescriptions) {
  struct Case {
    std::string description;
    std::string fileName;
  };
  // Covers text with nothing to name a file by, a long word cut at 48, a cut that lands on a dash,
  // a symbol dropped between words, and accented letters that are kept and lowered.
  const std::vector<Case> cases = {
      {"", "lumo-obligation.md"},
      {"?!… —", "lumo-obligation.md"},
      {std::string(300, 'w'), "lumo-" + std::string(48, 'w') + ".md"},
      {std::string(47, 'a') + " tail", "lumo-" + std::string(47, 'a') + ".md"},
      {"draft the \U0001F680 launch plan", "lumo-draft-the-launch-plan.md"},
      {"\u00C9crire le m\u00E9mo", "lumo-\u00E9crire-le-m\u00E9mo.md"},
  };
  for (const auto& c : cases) {
    const auto r = ArtifactScaffold::build(c.description, "Acme", std::nullopt);
    EXPECT_EQ(r.fileName, c.fileName) << c.description;
    EXPECT_TRUE(
        ArtifactScaffold::ungroundedSpans(r.body, c.description, "Acme", std::nullopt).empty())
        << c.description;
  }
}

// A present but empty date differs from an absent one in the body, yet makes no difference to
// grounding: both calls must flag the same spans.
TEST(ArtifactScaffold, AnEmptyDueDateIsWrittenButGroundsNothing) {
  const auto r = ArtifactScaffold::build("write the memo", "Acme", std::string());
  EXPECT_TRUE(text::contains(r.body, "**Due:** \n"));
  EXPECT_FALSE(text::contains(r.body, "[fill in: due date]"));
  EXPECT_EQ(ArtifactScaffold::ungroundedSpans("Due $5", "write the memo", "Acme", std::string()),
            ArtifactScaffold::ungroundedSpans("Due $5", "write the memo", "Acme", std::nullopt));
}

TEST(ArtifactScaffold, SpanishEmailAndDeck) {
  // No language is passed, so Spanish has to be detected from the description.
  const auto mail =
      ArtifactScaffold::build("escribir el correo de bienvenida", "Cliente", std::nullopt);
  EXPECT_EQ(mail.body,
            "Asunto: escribir el correo de bienvenida\nPara: [fill in: destinatario]\n\nHola [fill "
            "in: nombre],\n\n[fill in: l\u00EDnea de apertura \u2014 sobre \"escribir el correo de "
            "bienvenida\"]\n\n[fill in: el mensaje]\n\nGracias,\n[fill in: tu nombre]\n");
  EXPECT_EQ(mail.fileName, "lumo-escribir-el-correo-de-bienvenida.txt");
  const auto deck =
      ArtifactScaffold::build("la presentaci\u00F3n para el cliente", "", std::nullopt);
  EXPECT_EQ(deck.form, Form::deck);
  EXPECT_TRUE(text::contains(deck.body, "**Para:** [fill in: audiencia]\n\n## Apertura\n"));
  // With no space the audience line is a placeholder as well, which brings six up to seven.
  EXPECT_EQ(ArtifactScaffold::placeholderCount(deck.body), 7u);
}

TEST(ArtifactScaffold, FormsCodeAsRawValues) {
  // A form that is missing from `allForms` would not be tried here.
  for (const auto f : ArtifactScaffold::allForms) EXPECT_EQ(parseScaffoldForm(toString(f)), f);
  EXPECT_FALSE(parseScaffoldForm("Doc"));
}

}  // namespace
}  // namespace lumo
