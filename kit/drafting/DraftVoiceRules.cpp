/*
 * Keeps the rules shared by the draft classes' prompts in one constant text. Drafter's follow-up,
 * chase and call prompts spell out their own versions, so an edit here does not reach them.
 */
#include "kit/drafting/DraftVoiceRules.hpp"

namespace lumo {

// The pieces join into one literal, so a rule ends only where a piece holds a line feed, and none
// follows the last rule. The language is left for the model to infer here, while Drafter detects
// it and names it.
const std::string_view DraftVoiceRules::shared =
    "Follow every rule:\n"
    "\u2022 LANGUAGE: write in the SAME language the operator uses with this contact \u2014 infer "
    "it from the context. If the notes/thread are in Spanish, write in Spanish; if English, "
    "English. Match it.\n"
    "\u2022 VOICE: sound like a busy, warm, competent founder writing quickly to someone they "
    "know \u2014 natural and specific, never templated or corporate.\n"
    "\u2022 SPECIFIC: reference the concrete details from the context (what was last discussed, "
    "the exact deliverable, the name). A generic message is a failure.\n"
    "\u2022 NO filler / NO boilerplate: never use stock openers or closers. Forbidden: \"quick "
    "follow-up\", \"on your radar\", \"I hope this finds you well\", \"just checking in\", "
    "\"circling back\", \"touching base\", \"Best,\", \"Best regards\", \"Kind regards\", "
    "\"Espero que te encuentres bien\", \"Saludos cordiales\", \"Quedo atento\". No hype, no "
    "emojis, no sign-off name (they'll add it).\n"
    "\u2022 TRUTH: use ONLY the facts given \u2014 invent no dates, names, numbers, or promises. "
    "If "
    "the context is thin, keep it short and honest rather than padding.\n"
    "\u2022 Output ONLY the message body, plain text, ready to paste and send.";

}  // namespace lumo
