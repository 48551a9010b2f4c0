#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "kit/base/FileStamp.hpp"

namespace lumo {

// A file's stamp as it was when what the file gave was kept (taken before the read, so a
// write during it shows next time); nothing kept yet reads as changed.
struct KeptStamp {
  bool kept = false;
  std::optional<FileStamp> stamp;

  bool same(const std::optional<FileStamp>& now) const { return kept && stamp == now; }
  void keep(const std::optional<FileStamp>& now) {
    kept = true;
    stamp = now;
  }
  // The file's name and stamp as one comparable line (a missing file counts too), as
  // DaySourceFiles::stampOf writes it.
  static std::string line(const std::filesystem::path& file, const std::optional<FileStamp>& s) {
    std::string text = file.string();
    if (s) {
      for (const auto n : {s->device, s->inode, s->size}) text += " " + std::to_string(n);
      for (const auto n : {s->modifiedNs, s->changedNs}) text += " " + std::to_string(n);
    } else {
      text += " -";
    }
    return text + "\n";
  }
};

}  // namespace lumo
