#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

namespace lumo {

// Whole-file replacement that a reader, or the next launch after a crash, sees either
// old or new: the bytes go to a hidden temporary ".<name>.tmp-<random>" beside the
// target, are flushed, renamed over the target, and the folder is flushed.
struct AtomicFileWriter {
  // Tells whether the bytes of a leftover temporary are a complete file of the target's
  // format, so recovery never promotes a torn write.
  using Validator = std::function<bool(std::string_view bytes)>;

  // True on success. On failure the target keeps its old content and no temporary of
  // this write is left behind. Never throws.
  static bool write(std::string_view bytes, const std::filesystem::path& target);

  // Resolves leftovers of interrupted writes of `target`, under the target's FileLock:
  // the newest (by modification time) leftover that `isComplete` accepts replaces the
  // target; every other leftover of the target is deleted. Temporaries of other files
  // are not touched. Cheap when there is nothing to resolve: no lock is taken then, and
  // once a listing found the folder clean only the folder's stamp is read until an entry
  // of it changes (in any process). Without the lock nothing is resolved (a leftover
  // could be a live write's). The default validator accepts any whole JSON document.
  // Never throws.
  static void recoverIfNeeded(const std::filesystem::path& target,
                              const Validator& isComplete = isJsonDocument);

  // The same for a caller that already holds the target's FileLock.
  static void recoverHoldingLock(const std::filesystem::path& target,
                                 const Validator& isComplete = isJsonDocument);

  // Deletes every leftover temporary of `target` without promoting any; for files
  // whose failed writes must read as "nothing changed". Caller holds the lock.
  static void removeLeftovers(const std::filesystem::path& target);

  static bool isJsonDocument(std::string_view bytes);
  static bool isJsonArray(std::string_view bytes);
};

}  // namespace lumo
