/*
 * Works out, once in the constructor, where flagged text occurs in a draft and which notes go
 * under it. Marks and notes come from the same flags by different rules: a flag contained in a
 * longer flagged text loses its note but keeps its marks. The remaining methods shape those
 * results for display, except the accessibility text, which goes back to the flags and so repeats
 * what the notes leave out.
 */
#include "kit/ui-models/DraftReviewModel.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "kit/base/Text.hpp"

namespace lumo {

DraftReviewModel::DraftReviewModel(std::string body, std::string company,
                                   std::vector<SuppressGrounding::Flag> flags)
    : body_(std::move(body)), company_(std::move(company)), flags_(std::move(flags)) {
  // Reads the members, because the constructor's parameters have already been moved from.
  marks_ = findMarks(body_, flags_);
  std::vector<std::string> lowered;
  for (const auto& f : flags_)
    if (f.kind != SuppressGrounding::Kind::instructionArtifact)
      lowered.push_back(text::toLower(f.text));
  for (const auto& f : flags_) {
    if (f.kind != SuppressGrounding::Kind::instructionArtifact) {
      const std::string own = text::toLower(f.text);
      // `other != own` keeps a flag from dropping itself or another flag with the same lowered
      // text. With "invoice 42" and "Invoice" flagged, only the second is contained in a longer
      // text and skipped.
      const bool insideLonger = std::any_of(lowered.begin(), lowered.end(), [&](const auto& other) {
        return other != own && other.find(own) != std::string::npos;
      });
      if (insideLonger) continue;
    }
    auto note = GroundingGate::couldNotConfirm(f);
    if (std::find(notes_.begin(), notes_.end(), note) == notes_.end())
      notes_.push_back(std::move(note));
  }
}

std::string DraftReviewModel::subtitle() const {
  return "Lumo couldn't confirm the marked bits from " + company_ +
         "'s memory \u2014 approve, edit, or cancel.";
}

std::vector<DraftReviewModel::Mark> DraftReviewModel::findMarks(
    const std::string& body, const std::vector<SuppressGrounding::Flag>& flags) {
  std::vector<Mark> marks;
  const auto text16 = icu::UnicodeString::fromUTF8(body);
  const int32_t length = text16.length();
  // UTF-8 offset of every UTF-16 offset, so marks can be given in both.
  std::vector<std::size_t> offset8(static_cast<std::size_t>(length) + 1, 0);
  {
    std::size_t bytes = 0;
    for (int32_t i = 0; i < length;) {
      // Both units of a surrogate pair get the offset of the character's first byte. For "é😀a" the
      // table becomes 0, 2, 2, 6, 7.
      const UChar32 c = text16.char32At(i);
      const int32_t units = U16_LENGTH(c);
      const std::size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      for (int32_t k = 0; k < units; ++k) offset8[i + k] = bytes;
      bytes += n;
      i += units;
    }
    // The extra last entry lets a match that ends at the end of the draft look up its end offset.
    offset8[length] = bytes;
  }
  // A body with malformed bytes decodes with replacements; its byte offsets then come
  // from the decoded text and stay within the body's bounds.
  for (auto& o : offset8) o = std::min(o, body.size());
  // Marks come out grouped by flag, in flag order; only within one flag's group do they follow the
  // text.
  for (const auto& flag : flags) {
    if (flag.kind == SuppressGrounding::Kind::instructionArtifact || flag.text.empty()) continue;
    const auto needle = icu::UnicodeString::fromUTF8(flag.text);
    const int32_t n = needle.length();
    if (n == 0 || n > length) continue;
    for (int32_t i = 0; i + n <= length;) {
      if (text16.caseCompare(i, n, needle, 0, n, U_FOLD_CASE_DEFAULT) == 0) {
        marks.push_back({offset8[i], offset8[i + n], static_cast<std::size_t>(i),
                         static_cast<std::size_t>(i + n)});
        // Continues behind the match, so marks of one flag do not overlap: "aa" in "aaa" gives a
        // single mark, 0 to 2.
        i += n;
      } else {
        ++i;
      }
    }
  }
  return marks;
}

std::vector<std::string> DraftReviewModel::shownNotes() const {
  return {notes_.begin(), notes_.begin() + std::min(notes_.size(), maxNotes)};
}

std::string DraftReviewModel::moreLabel() const {
  if (notes_.size() <= maxNotes) return "";
  return "+" + std::to_string(notes_.size() - maxNotes) + " more to check";
}

std::string DraftReviewModel::accessibilityLabel() const {
  std::vector<std::string> all;
  for (const auto& f : flags_) all.push_back(GroundingGate::couldNotConfirm(f));
  return "Check this draft before Lumo types it. " + text::join(all, ". ") +
         ". Type it, Edit, or cancel.";
}

double DraftReviewModel::boxHeight(double measuredTextHeight) {
  // A negative or NaN height counts as 0, since `std::max` keeps its first argument when the
  // comparison is false; the padding then gives 24, which the clamp lifts to 44.
  const double h = std::ceil(std::max(0.0, measuredTextHeight)) + boxPadding;
  return std::clamp(h, minBoxHeight, maxBoxHeight);
}

}  // namespace lumo
