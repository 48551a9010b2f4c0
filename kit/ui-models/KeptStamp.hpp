#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/FileStamp.hpp"

namespace lumo {

// A file's version as it was when what the file gave was kept (taken before the read, so a
// write during it shows next time); nothing kept yet reads as changed. A version written
// within a clock tick of its read is kept with its bytes' digest and compared by them until
// it settles (FileVersion): a same-size edit in that tick keeps the stamp.
struct KeptStamp {
  bool kept = false;
  FileVersion version;

  // The file's version now, as it compares with the one kept.
  FileVersion now(const std::filesystem::path& file) const {
    return FileVersion::read(file, kept ? &version : nullptr);
  }
  // Whether `now` is the kept version; one that settled since is kept as settled.
  bool same(const FileVersion& now) {
    if (!kept || !now.same(version)) return false;
    version = now;
    return true;
  }
  void keep(const FileVersion& now) {
    kept = true;
    version = now;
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
  // The same line of a version; a loose one's line is like no other, so whoever compares
  // such lines (a stat on the main thread) asks for a read, which compares the bytes.
  static std::string line(const std::filesystem::path& file, const FileVersion& version) {
    std::string text = line(file, version.stamp);
    if (!version.loose) return text;
    static std::atomic<std::uint64_t> looks{0};
    text.back() = ' ';
    return text + "~" + std::to_string(++looks) + "\n";
  }
};

// Several files' versions kept together (a space's header and commitments, the ledgers).
struct KeptFiles {
  std::vector<KeptStamp> stamps;

  // Takes the files' versions now and tells whether each is the kept one. They are kept
  // either way: taken before the caller decodes, so a write during it shows next time.
  bool same(const std::vector<std::filesystem::path>& files) {
    if (stamps.size() != files.size()) stamps.assign(files.size(), KeptStamp{});
    bool all = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto now = stamps[i].now(files[i]);
      if (!stamps[i].same(now)) {
        stamps[i].keep(now);
        all = false;
      }
    }
    return all;
  }
  // Their lines, as DaySourceFiles::stampOf writes a settled file's.
  std::string text(const std::vector<std::filesystem::path>& files) const {
    std::string out;
    for (std::size_t i = 0; i < files.size() && i < stamps.size(); ++i)
      out += KeptStamp::line(files[i], stamps[i].version);
    return out;
  }
};

}  // namespace lumo
