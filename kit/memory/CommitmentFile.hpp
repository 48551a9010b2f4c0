#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/FileStamp.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// The file handling shared by the commitment and pending files.
struct CommitmentFile {
  using Stamp = FileStamp;
  struct Snapshot {
    std::string bytes;
    Stamp stamp;
  };
  // The bytes and the stamp of the same open file; nullopt when missing or unreadable.
  static std::optional<Snapshot> readSnapshot(const std::filesystem::path& file);
  static std::optional<Stamp> stampOf(const std::filesystem::path& file);

  // A small process-wide memory of file versions known to hold a list, so a rewrite
  // does not have to check bytes this process wrote or decoded itself. A version whose
  // stamp could hide a same-size edit (written within the clock's tick of the stat, or on a
  // file system whose times blur) is known by its bytes' digest too.
  static bool knownList(const std::filesystem::path& file, const Stamp& stamp,
                        std::string_view bytes);
  static void rememberList(const std::filesystem::path& file, const Stamp& stamp,
                           std::string_view bytes);

  // The lenient read: missing, unreadable or undecodable reads as empty; a record that does
  // not decode costs itself alone. A file read before and unchanged since is not decoded
  // again (a summon reads every space's file). Never the base of a write: use load.
  static std::vector<StoredCommitment> read(const std::filesystem::path& file);

  // A read for a rewrite, of the file itself. `damaged` is set when the file exists but
  // is not a list (no item read); `setAside` counts the records and pieces that did not
  // read in a list that did; `unreadable` when the file exists but cannot be read at all.
  struct Loaded {
    std::vector<StoredCommitment> items;
    bool damaged = false;
    std::size_t setAside = 0;
    bool unreadable = false;
    bool keepsBytes() const { return damaged || setAside > 0 || unreadable; }
  };
  static Loaded load(const std::filesystem::path& file);

  // Before writing over a damaged file, or one holding records that did not decode: rename
  // it aside ("<name>.corrupt-<stamp>"). Throws lumo::Error when it cannot be moved, so
  // its content is never lost, and when the file cannot be read at all: what it holds was
  // never seen, so no write may stand in for it.
  static void setAsideIfDamaged(const std::filesystem::path& file, const Loaded& loaded);

  // Whether leftover bytes are a whole commitment list (never blank or torn).
  static bool isComplete(std::string_view bytes);

  // Whether the bytes decode as a commitment list (a JSON array of objects) whole, checked
  // without holding the records.
  static bool isList(std::string_view bytes);

  // The bytes of `existing` (a file known to hold a list) with `items` appended. When
  // `existing` is in the encoder's own framing the result equals encodeCommitmentList of
  // the whole list, without decoding and re-encoding what was already there. nullopt
  // when `existing` turns out not to decode.
  static std::optional<std::string> appended(std::string_view existing,
                                             const std::vector<StoredCommitment>& items);
};

}  // namespace lumo
