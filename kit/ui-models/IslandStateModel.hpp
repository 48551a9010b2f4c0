#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// What drives the strip: call capture, the hand at work, the day being read.
struct IslandSignals {
  bool callActive = false;
  std::int64_t callSeconds = 0;
  bool callHealthy = false;
  std::optional<std::string> handPhrase;
  bool distilling = false;
  bool operator==(const IslandSignals&) const = default;
};

// What the strip shows. `text` is the alert, the clock or the phrase; empty when hidden.
struct IslandContent {
  enum class Kind { alert, listening, working, hidden };
  Kind kind = Kind::hidden;
  std::string text;

  static IslandContent alert(std::string text) { return {Kind::alert, std::move(text)}; }
  static IslandContent listening(std::string clock) { return {Kind::listening, std::move(clock)}; }
  static IslandContent working(std::string phrase) { return {Kind::working, std::move(phrase)}; }
  static IslandContent hidden() { return {}; }
  bool isVisible() const { return kind != Kind::hidden; }
  bool operator==(const IslandContent&) const = default;
};

struct IslandStateModel {
  static IslandContent content(const IslandSignals& state);
  // "m:ss" under an hour (negatives read as 0), "h:mm:ss" from then on.
  static std::string clock(std::int64_t seconds);
  static std::optional<std::string> expandedTitle(const IslandContent& content, int callCaught);
  static std::optional<std::string> expandedHint(const IslandContent& content);
  // A phrase counts when something is left after trimming spaces and tabs (a line break
  // alone still counts: only blanks are trimmed).
  static bool hasPhrase(const std::optional<std::string>& phrase);
};

}  // namespace lumo
