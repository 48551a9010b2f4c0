/*
 * Turns text into an InteractionExtraction through a single model call. `extract` and
 * `extractInSpace` differ in the date line, the space, the policy and the prefix of the error
 * line; both hand their request to `run`, which sets the deadline, calls the provider, decodes the
 * reply and passes it through `bounded`. Failures derived from std::exception end in `run` as an
 * empty optional, so callers check the result instead of catching.
 */
#include "kit/extraction/Extractor.hpp"

#include <unistd.h>
#include <cerrno>
#include "kit/base/Text.hpp"
#include "kit/model/StructuredDecoder.hpp"

namespace lumo {
namespace {

// One write per line, so lines from concurrent extractions never interleave.
void writeErrorLine(const std::string& line) {
  // Repeats only when a signal interrupted the call before anything was written. Any other error
  // ends the loop, so a closed standard error cannot hang an extraction.
  while (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

std::string fieldLine(const std::string& words) {
  return text::boundedModelText(words, Extractor::maxFieldCharacters, text::Lines::one);
}

}  // namespace

// Works on its own copy and touches only free text; a commitment's direction and confidence pass
// through as decoded. The lists keep their length, since the limits apply to each field and not to
// the number of entries.
InteractionExtraction Extractor::bounded(InteractionExtraction x) {
  for (auto& entity : x.entities) entity.name = fieldLine(entity.name);
  x.summary = text::boundedModelText(x.summary, maxSummaryCharacters, text::Lines::many);
  for (auto& c : x.commitments) {
    c.description = fieldLine(c.description);
    // Handled as text, not parsed as a date. An absent value stays absent instead of becoming an
    // empty string, and the same holds for the topic.
    if (c.dueDate) c.dueDate = fieldLine(*c.dueDate);
  }
  for (auto& decision : x.decisions) decision = fieldLine(decision);
  for (auto& number : x.keyNumbers) number = fieldLine(number);
  if (x.topic) x.topic = fieldLine(*x.topic);
  return x;
}

// The pieces are joined at compile time, so each but the last ends in a space to keep the
// sentences apart. The wording relies on the TODAY line that `extract` puts before the text. A
// test fixes the length in characters and in bytes, so an edit here needs one there.
const std::string& Extractor::prompt() {
  static const std::string text =
      R"(You identify the named entities (companies, people, projects) this document is mainly about, plus a summary. )"
      R"(Write `summary` as 2-3 sentences IN THE SAME LANGUAGE AS THE DOCUMENT (do not translate). )"
      R"(`topic` is a short (2-5 word) subject phrase, also in the document's language. )"
      R"(`decisions` = concrete things that were AGREED or SETTLED (e.g. 'ship v1 next sprint', 'price at $4k/mo') — NOT tasks or promises (those are commitments); use [] when nothing was decided. )"
      R"(`key_numbers` = amounts, quantities, prices, or specific dates actually spoken (e.g. '$4,000/mo', '500 cards', 'by July 18'); keep them verbatim-ish and use [] when none. )"
      R"(List only concrete proper names — not generic words like 'client' or 'project'. )"
      R"(For each entity also set role = its relationship to the operator (the author): 'client' = an external party the operator does work FOR and is accountable TO; 'vendor' = a tool/service/supplier the operator merely USES and pays (e.g. Stripe, Vercel, GitHub); 'self' = the operator's OWN company/product (documents written as 'we'); 'project' = a named initiative/engagement; 'person' = an individual; 'other' = unclear. )"
      R"(Apply 'client'/'vendor'/'self'/'project' ONLY to organizations and named initiatives. )"
      R"(Every individual human is role='person' — even if they are the contact at a client company. )"
      R"(Also extract commitments — concrete promises to act: direction 'i_owe' if the operator owes it, 'they_owe' if the other party owes it. )"
      R"(Use [] when there are none. )"
      R"(For each commitment, set due_date to an ISO date (yyyy-MM-dd) whenever the text states OR implies a deadline — resolve relative and Spanish expressions against the TODAY given at the top of the input: 'by Friday'/'el viernes' → that Friday's date; 'esta semana'/'this week' → the coming Friday; 'mañana'/'tomorrow' → today+1; 'antes del <event>' → the event's date if known. )"
      R"(Use null for due_date ONLY when there is genuinely no time reference.)";
  return text;
}

// Shown to the model as a pattern and not itself valid JSON, because of the alternatives and
// placeholders. Its field names, such as `key_numbers` and `due_date`, also appear in the prompt,
// so a rename has to be made in both.
const std::string& Extractor::shapeHint() {
  static const std::string text =
      R"({"entities": [{"name": "<proper name>", "kind": "person"|"company"|"project", "role": "client"|"project"|"vendor"|"self"|"person"|"other"}], "summary": "<2-3 sentences>", "topic": "<2-5 word subject phrase>", "decisions": ["<a thing agreed/settled>"], "key_numbers": ["<an amount/quantity/date mentioned>"], "commitments": [{"description": "<what>", "direction": "i_owe"|"they_owe", "due_date": "<ISO date or null>", "confidence": <0..1>}]})";
  return text;
}

std::optional<InteractionExtraction> Extractor::extract(
    const std::string& text, const std::optional<std::string>& today, std::int64_t maxTokens,
    const std::optional<std::string>& seenIn) const {
  // With "2026-07-06", a Monday, the input starts "TODAY IS 2026-07-06." and an empty line, which
  // lets the model turn "by Friday" into 2026-07-10.
  std::string user = today ? "TODAY IS " + *today + ".\n\n" + text : text;
  return run(
      GenRequest(prompt(), std::move(user), shapeHint(), maxTokens, seenIn, CloudPolicy::redacted),
      "  extract failed: ");
}

std::optional<InteractionExtraction> Extractor::extractInSpace(const std::string& text,
                                                               const std::string& spaceID,
                                                               CloudPolicy cloudPolicy,
                                                               std::int64_t maxTokens) const {
  // The prefix says "blocked" because a provider may refuse the space's policy. Such a refusal
  // arrives as an exception from `complete` and ends like any other failure.
  return run(GenRequest(prompt(), text, shapeHint(), maxTokens, spaceID, cloudPolicy),
             "  capture-extract blocked/failed: ");
}

std::optional<InteractionExtraction> Extractor::run(const GenRequest& request,
                                                    std::string_view errorPrefix) const {
  try {
    // Thrown inside the try block so that a missing provider is reported in the same way as a
    // failing one: one line and no result.
    if (!provider_) throw SpikeError::providerUnavailable("no provider");
    // The request is const, so the deadline goes on a copy. Setting it here gives both entry
    // points the same limit.
    GenRequest timed = request;
    timed.deadline = replyDeadline;
    const GenResponse response = provider_->complete(timed);
    return bounded(StructuredDecoder::decode<InteractionExtraction>(response.rawText));
  } catch (const std::exception& e) {
    // An error's text may quote the reply or the server, and so what was sent: the kind.
    writeErrorLine(std::string(errorPrefix) + SpikeError::forLog(e) + "\n");
    return std::nullopt;
  }
}

}  // namespace lumo
