#pragma once
#include <QString>
#include <optional>
#include <string>
#include <vector>
#include "kit/calls/CallSegment.hpp"

class QTextDocument;
class QWidget;

namespace lumo {

// A stored call's transcript: each segment as its speaker, start time and text, or the one
// line that stands in for a transcript that has no segments.
struct TranscriptWindow {
  struct Rendered {
    QString plainText;
    // The highlighted segment as [start, end) in the plain text.
    std::optional<std::pair<int, int>> focusRange;
  };

  // Fills `document` (rich text built from plain pieces: no markup is read from a segment).
  static Rendered render(const std::vector<CallSegment>& segments, bool transcriptOmitted,
                         std::optional<std::int64_t> focusSegmentIndex,
                         const std::optional<std::string>& captureHealth, QTextDocument& document);

  // The scrolling, read-only view for a window's content; scrolls the focused segment into
  // sight once it is in its window.
  static QWidget* contentView(const std::vector<CallSegment>& segments, bool transcriptOmitted,
                              std::optional<std::int64_t> focusSegmentIndex,
                              const std::optional<std::string>& captureHealth,
                              QWidget* parent = nullptr);

  // The top-level window: 460 × 520, at least 320 × 240, dark, kept when closed.
  static QWidget* makeWindow(const QString& title, QWidget* content);
};

}  // namespace lumo
