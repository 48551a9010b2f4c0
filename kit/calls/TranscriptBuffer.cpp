/*
 * Converts a transcript to and from text and JSON. attributedBlock writes one labelled line per
 * segment, and parse reads such lines back, also accepting other labels and unlabelled lines. Text
 * carries no times, so parse numbers the segments instead, while JSON stores the segments
 * themselves.
 */
#include "kit/calls/CallSegment.hpp"

#include <nlohmann/json.hpp>

#include "kit/base/Text.hpp"

namespace lumo {

std::string TranscriptBuffer::attributedBlock() const {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '\n';
    out += segments[i].speaker == CallSegment::Speaker::me ? "you: " : "them: ";
    out += segments[i].text;
  }
  return out;
}

std::string TranscriptBuffer::plainTranscript() const {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '\n';
    out += segments[i].text;
  }
  return out;
}

namespace {

std::optional<CallSegment::Speaker> speakerForLabel(std::string_view label) {
  static const std::string_view meLabels[] = {"you", "me", "yo"};
  static const std::string_view themLabels[] = {"them", "they", "ellos", "ella", "el"};
  for (auto word : meLabels)
    if (label == word) return CallSegment::Speaker::me;
  for (auto word : themLabels)
    if (label == word) return CallSegment::Speaker::them;
  return std::nullopt;
}

}  // namespace

TranscriptBuffer TranscriptBuffer::parse(std::string_view text) {
  TranscriptBuffer buffer;
  // Lines before the first label belong to them; after that, an unlabelled line keeps the last
  // speaker.
  auto speaker = CallSegment::Speaker::them;
  // "\r\n" counts as one break, so text pasted from elsewhere keeps no stray "\r".
  for (const auto& rawLine : text::splitLines(text)) {
    const std::string line = text::trimBlanks(rawLine);
    if (line.empty()) continue;
    std::string segmentText = line;
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      const std::string label = text::trimBlanks(text::toLower(line.substr(0, colon)));
      // Only a known label is cut off: "You : hi" gives me "hi", while "10:30 works" stays whole.
      if (const auto labelled = speakerForLabel(label)) {
        speaker = *labelled;
        segmentText = text::trimBlanks(line.substr(colon + 1));
      }
    }
    // A bare "you:" adds no segment but has already set the speaker for the lines below it.
    if (segmentText.empty()) continue;
    // Each segment gets a one-unit slot, 0 to 1, then 1 to 2, which keeps the order; these are not
    // real times.
    const auto n = static_cast<double>(buffer.segments.size());
    buffer.append({speaker, std::move(segmentText), n, n + 1});
  }
  return buffer;
}

void to_json(nlohmann::json& j, const TranscriptBuffer& buffer) {
  j = nlohmann::json::object();
  j["segments"] = buffer.segments;
}

void from_json(const nlohmann::json& j, TranscriptBuffer& buffer) {
  // at() throws when "segments" is missing, before the assignment, so `buffer` then keeps its old
  // contents.
  buffer = TranscriptBuffer(j.at("segments").get<std::vector<CallSegment>>());
}

}  // namespace lumo
