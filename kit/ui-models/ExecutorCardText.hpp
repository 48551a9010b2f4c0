#pragma once
#include <cstdint>
#include <string>

#include "kit/base/StyledText.hpp"
#include "kit/hands/ActionScript.hpp"
#include "kit/hands/ExecutorHand.hpp"
#include "kit/hands/ExecutorReplayModel.hpp"

namespace lumo {

// The words and colours of the executor's dry-run and replay cards.
struct ExecutorCardText {
  struct Badge {
    std::string text;
    PaletteColor color;
  };
  static Badge tierPill(ActionTier tier);
  // A replay row's number: anything outside 0-3 shows as T2.
  static ActionTier rowTier(std::int64_t tier);

  // "~" stands for the home folder only when the path is that folder or below it.
  static std::string abbreviateHome(const std::string& path, const std::string& home);
  static std::string effectLine(const ExecutorPreview::Line& line, const std::string& home);
  static std::string subtitle(const std::optional<std::string>& spaceDisplay);
  static std::string reversibleNote(bool reversible);
  static std::string dryRunLabel(const ExecutorPreview& preview);

  struct RowText {
    std::string glyph;
    PaletteColor glyphColor;
    std::string text;
    PaletteColor textColor;
  };
  static RowText rowText(const ExecutorReplayModel::Row& row);
  static std::string countLine(const ExecutorReplayModel& model);
  static bool countLineWarns(const ExecutorReplayModel& model);
  static std::string replayLabel(const ExecutorReplayModel& model);
};

}  // namespace lumo
