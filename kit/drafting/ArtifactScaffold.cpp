/*
 * Turns an obligation's one-line description into a fill-in skeleton and a file name, by string
 * work alone. `build` first reduces its inputs to bounded single lines, then picks a form from cue
 * words and a language, unless the caller gave them, and hands both to one of the body builders.
 * `ungroundedSpans` repeats the same reduction, so a body is compared with the words that were
 * really put into it. Spanish bodies keep the English placeholder marker, because
 * `placeholderCount` searches for that exact text.
 */
#include "kit/drafting/ArtifactScaffold.hpp"

#include "kit/base/Text.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

namespace {

using Cues = std::vector<std::string_view>;

// The space after "slide" is deliberate matching: "slide 3" is a deck, but "move the slide" is
// not. "slideshow" still counts, since it contains "slides".
const Cues kDeckCues = {"deck",    "slides",       "slide ",       "presentation", "pitch",
                        "keynote", "presentación", "presentacion", "diapositiva"};
const Cues kEmailCues = {"email", "e-mail",     "correo",   "message",   "mensaje",
                         "carta", "newsletter", "outreach", "cold reach"};
// Short cues also match inside longer words: "docker" contains "doc" and "planet" contains "plan",
// so both give a document. Adding a short cue here widens the match in the same way.
const Cues kDocCues = {"doc",      "document",  "report",    "memo",      "proposal",  "sow",
                       "spec",     "brief",     "summary",   "summarize", "summarise", "outline",
                       "write-up", "writeup",   "one-pager", "readme",    "plan",      "rubric",
                       "score",    "review",    "notes",     "agenda",    "minutes",   "informe",
                       "reporte",  "propuesta", "resumen",   "documento", "acta",      "minuta",
                       "borrador", "veredicto"};

// Cues are written in lower case, so the text must be lowered before the call or capitals will not
// match.
bool matchesAny(const std::string& lower, const Cues& cues) {
  for (const auto cue : cues) {
    if (lower.find(cue) != std::string::npos) return true;
  }
  return false;
}

// The stem limit counts characters, not bytes, and leaves out the "lumo-" prefix and the
// extension.
constexpr std::size_t kStemLimit = 48;
constexpr std::size_t kLineLimit = 500;
constexpr std::size_t kDueDateLimit = 40;

// The description was a model's words, and the space's name and the due date may be too:
// one line each, bounded, with no control that could hide in the file or reorder what the
// reader sees.
std::string fileLine(std::string_view words, std::size_t limit = kLineLimit) {
  // Trimming comes after the cut, so a limit that falls just behind a word leaves no space at the
  // end. Words that are only whitespace come out empty, which callers treat as nothing on file.
  return text::trimWhitespace(text::boundedModelText(words, limit, text::Lines::one));
}

// Only the ends are stripped and inner dashes stay: "-a-b-" gives "a-b". A string of dashes alone
// gives an empty one.
std::string trimDashes(std::string s) {
  const auto first = s.find_first_not_of('-');
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of('-');
  return s.substr(first, last - first + 1);
}

// Serves two forms: `minimal` swaps the summary, context and details sections for a short outline,
// while the header and the next steps are shared. The Markdown wording is matched word for word by
// the tests, so a changed label or blank line has to be changed there too.
std::string buildDoc(const std::string& title, const std::string& space,
                     const std::optional<std::string>& due, bool es, bool minimal) {
  std::string b;
  auto line = [&](const std::string& l) { b += l + "\n"; };
  line("# " + title);
  line("");
  line(
      es ? "<!-- borrador autom\u00E1tico \u00B7 basado s\u00F3lo en lo que se captur\u00F3 \u00B7 "
           "[fill in: \u2026] marca lo que no est\u00E1 en el archivo \u00B7 borra este archivo "
           "para descartarlo -->"
         : "<!-- auto-staged scaffold \u00B7 grounded only in what was captured \u00B7 [fill in: "
           "\u2026] marks anything not on file \u00B7 delete this file to discard -->");
  line("");
  line((es ? "**Compromiso:** " : "**Obligation:** ") + title);
  if (!space.empty()) {
    line((es ? "**Para:** " : "**For:** ") + space);
  } else {
    line(es ? "**Para:** [fill in: contexto / cliente]" : "**For:** [fill in: context / client]");
  }
  // Tests presence, not content: a due date that is present but empty prints the label with
  // nothing after it, and no placeholder.
  if (due) {
    line((es ? "**Fecha:** " : "**Due:** ") + *due);
  } else {
    line(es ? "**Fecha:** [fill in: fecha l\u00EDmite]" : "**Due:** [fill in: due date]");
  }
  line("");
  if (minimal) {
    line(es ? "## Puntos" : "## Outline");
    line(es ? "- [fill in: primer punto]" : "- [fill in: first point]");
    line(es ? "- [fill in: segundo punto]" : "- [fill in: second point]");
    line("");
  } else {
    line(es ? "## Resumen" : "## Summary");
    line(es ? "[fill in: un p\u00E1rrafo con la idea principal]"
            : "[fill in: one-paragraph summary]");
    line("");
    line(es ? "## Contexto" : "## Context");
    line(es ? "[fill in: antecedentes \u2014 los datos capturados est\u00E1n en las notas del "
              "espacio]"
            : "[fill in: background \u2014 the facts on file live in the space notes]");
    line("");
    line(es ? "## Detalle" : "## Details");
    line(es ? "- [fill in: primer punto]" : "- [fill in: first point]");
    line(es ? "- [fill in: segundo punto]" : "- [fill in: second point]");
    line("");
  }
  line(es ? "## Siguientes pasos" : "## Next steps");
  line(es ? "- [fill in: qu\u00E9 sigue]" : "- [fill in: what happens next]");
  return b;
}

// Takes neither the space nor the due date, so an e-mail skeleton mentions neither. The title
// appears twice, in the subject and in the opening-line placeholder.
std::string buildEmail(const std::string& title, bool es) {
  std::string b;
  auto line = [&](const std::string& l) { b += l + "\n"; };
  line((es ? "Asunto: " : "Subject: ") + title);
  line(es ? "Para: [fill in: destinatario]" : "To: [fill in: recipient]");
  line("");
  line(es ? "Hola [fill in: nombre]," : "Hi [fill in: name],");
  line("");
  line((es ? "[fill in: l\u00EDnea de apertura \u2014 sobre \""
           : "[fill in: opening line \u2014 about \"") +
       title + "\"]");
  line("");
  line(es ? "[fill in: el mensaje]" : "[fill in: the message]");
  line("");
  line(es ? "Gracias," : "Thanks,");
  line(es ? "[fill in: tu nombre]" : "[fill in: your name]");
  return b;
}

// The title is both heading and first bullet, so the opening slide has content from the start.
// Without a space the body holds seven placeholder markers: one in the comment, one for the
// audience, two in each of two sections and one in the closing. A known space makes it six.
std::string buildDeck(const std::string& title, const std::string& space, bool es) {
  std::string b;
  auto line = [&](const std::string& l) { b += l + "\n"; };
  line("# " + title);
  line("");
  line(es ? "<!-- esquema autom\u00E1tico \u00B7 una secci\u00F3n por diapositiva \u00B7 [fill "
            "in: \u2026] marca lo pendiente \u00B7 borra para descartar -->"
          : "<!-- auto-staged outline \u00B7 one section per slide \u00B7 [fill in: \u2026] marks "
            "what's pending \u00B7 delete to discard -->");
  line("");
  if (!space.empty()) {
    line((es ? "**Para:** " : "**For:** ") + space);
  } else {
    line(es ? "**Para:** [fill in: audiencia]" : "**For:** [fill in: audience]");
  }
  line("");
  line(es ? "## Apertura" : "## Opening");
  line("- " + title);
  for (int i = 0; i < 2; ++i) {
    line("");
    line(es ? "## [fill in: secci\u00F3n]" : "## [fill in: section]");
    line(es ? "- [fill in: punto clave]" : "- [fill in: key point]");
  }
  line("");
  line(es ? "## Cierre / siguientes pasos" : "## Closing / next steps");
  line(es ? "- [fill in: qu\u00E9 pides / qu\u00E9 sigue]"
          : "- [fill in: the ask / what happens next]");
  return b;
}

}  // namespace

std::string toString(ArtifactScaffold::Form form) {
  switch (form) {
    case ArtifactScaffold::Form::doc:
      return "doc";
    case ArtifactScaffold::Form::email:
      return "email";
    case ArtifactScaffold::Form::deck:
      return "deck";
    case ArtifactScaffold::Form::generic:
      return "generic";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "generic";
}

// Compares against `toString`, so the two cannot drift apart. The match is exact: "doc" parses,
// "Doc" does not. A new form must also join `allForms`, or its name will not parse.
std::optional<ArtifactScaffold::Form> parseScaffoldForm(std::string_view raw) {
  for (const auto form : ArtifactScaffold::allForms) {
    if (toString(form) == raw) return form;
  }
  return std::nullopt;
}

// The order decides mixed texts: "prepare a summary deck" holds the document cue "summary" too,
// but the deck cues are tried first.
ArtifactScaffold::Form ArtifactScaffold::detectForm(std::string_view text) {
  const std::string lower = text::toLower(text);
  if (matchesAny(lower, kDeckCues)) return Form::deck;
  if (matchesAny(lower, kEmailCues)) return Form::email;
  if (matchesAny(lower, kDocCues)) return Form::doc;
  return Form::generic;
}

std::string ArtifactScaffold::fileName(Form form, const std::string& description) {
  std::string stem = Workspace::slug(description);
  // The cut can land right after a dash. 47 letters, a space and "b" make a 49-character slug; cut
  // to 48 it ends in "-", which is trimmed to leave the 47 letters.
  if (text::characterCount(stem) > kStemLimit) stem = trimDashes(text::prefix(stem, kStemLimit));
  if (stem.empty()) stem = "obligation";
  return "lumo-" + stem + (form == Form::email ? ".txt" : ".md");
}

ArtifactScaffold::Result ArtifactScaffold::build(const std::string& description,
                                                 const std::string& spaceDisplay,
                                                 const std::optional<std::string>& dueDate,
                                                 const std::optional<Form>& form,
                                                 const std::optional<CallLanguage>& language) {
  const std::string trimmed = fileLine(description);
  const std::string title = trimmed.empty() ? "[fill in: what you owe]" : trimmed;
  const std::string space = fileLine(spaceDisplay);
  const std::optional<std::string> due =
      dueDate ? std::optional(fileLine(*dueDate, kDueDateLimit)) : std::nullopt;
  const Form chosen = form.value_or(detectForm(trimmed));
  const bool es = language.value_or(CallLanguage::detect(trimmed)) == CallLanguage::es;
  std::string body;
  switch (chosen) {
    case Form::doc:
      body = buildDoc(title, space, due, es, false);
      break;
    case Form::generic:
      body = buildDoc(title, space, due, es, true);
      break;
    case Form::email:
      body = buildEmail(title, es);
      break;
    case Form::deck:
      body = buildDeck(title, space, es);
      break;
  }
  return Result{chosen, fileName(chosen, trimmed), std::move(body)};
}

std::vector<SuppressGrounding::Flag> ArtifactScaffold::ungroundedSpans(
    const std::string& body, const std::string& description, const std::string& spaceDisplay,
    const std::optional<std::string>& dueDate) {
  // Cut exactly as in `build`, date limit included. Comparing with the raw inputs would count
  // words as on file that the body never received.
  std::vector<std::string> grounded = {fileLine(description), fileLine(spaceDisplay)};
  if (dueDate && !dueDate->empty()) grounded.push_back(fileLine(*dueDate, kDueDateLimit));
  return SuppressGrounding::flags(body, grounded);
}

std::size_t ArtifactScaffold::placeholderCount(std::string_view text) {
  std::size_t count = 0;
  // Resumes after the whole marker, so each one counts once. A closing bracket is not required.
  for (auto at = text.find(placeholderOpen); at != std::string_view::npos;
       at = text.find(placeholderOpen, at + placeholderOpen.size())) {
    ++count;
  }
  return count;
}

}  // namespace lumo
