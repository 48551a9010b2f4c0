#pragma once
#include <filesystem>
#include "kit/perception/JournalCodec.hpp"

namespace lumo {

// Re-codes a whole journal file from one codec to another, line by line, without parsing.
struct JournalCodecMigration {
  // An unreadable or empty file is left alone. Blank lines are dropped. Throws Error when
  // the final atomic write fails (the file then keeps its old content).
  static void rewrite(const std::filesystem::path& file, const JournalCodec& from,
                      const JournalCodec& to);
};

}  // namespace lumo
