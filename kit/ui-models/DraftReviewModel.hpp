#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "kit/guards/SuppressGrounding.hpp"

namespace lumo {

// What the draft review card shows, decided without a display: the marked spans of the
// draft, the notes under it, the accessibility label, the text box's height and whether
// the operator is editing. The card only draws it.
class DraftReviewModel {
 public:
  static constexpr std::size_t maxNotes = 6;
  static constexpr double minBoxHeight = 44;
  static constexpr double maxBoxHeight = 220;
  static constexpr double boxPadding = 24;
  static constexpr double measureWidth = 348;
  static constexpr double bodyPointSize = 12.5;

  // One marked occurrence, as byte offsets into the UTF-8 draft and as UTF-16 offsets
  // (what a text widget counts).
  struct Mark {
    std::size_t begin = 0, end = 0;
    std::size_t begin16 = 0, end16 = 0;
    bool operator==(const Mark&) const = default;
  };

  DraftReviewModel(std::string body, std::string company,
                   std::vector<SuppressGrounding::Flag> flags);

  const std::string& body() const { return body_; }
  const std::vector<SuppressGrounding::Flag>& flags() const { return flags_; }
  static constexpr const char* title = "Check this before Lumo types it";
  std::string subtitle() const;

  // Every case-insensitive occurrence of each flag's text, left to right, the search going
  // on after each match; instruction artifacts and empty texts mark nothing. Marks of
  // different flags may overlap.
  const std::vector<Mark>& marks() const { return marks_; }
  // One note per distinct "couldn't confirm: …", a flag inside a longer flagged span
  // giving none; at most six are shown.
  const std::vector<std::string>& notes() const { return notes_; }
  std::vector<std::string> shownNotes() const;
  // "+<n> more to check" when more than six notes; empty otherwise.
  std::string moreLabel() const;
  // Every flag's note, in order, unabridged.
  std::string accessibilityLabel() const;

  // The box around the text: the measured text height rounded up plus 24, kept 44…220.
  static double boxHeight(double measuredTextHeight);

  bool editing() const { return editing_; }
  // Reviewing → editing; there is no way back.
  void beginEdit() { editing_ = true; }

  // The marks of `flags` in `body`; exposed for measuring.
  static std::vector<Mark> findMarks(const std::string& body,
                                     const std::vector<SuppressGrounding::Flag>& flags);

 private:
  std::string body_;
  std::string company_;
  std::vector<SuppressGrounding::Flag> flags_;
  std::vector<Mark> marks_;
  std::vector<std::string> notes_;
  bool editing_ = false;
};

}  // namespace lumo
