#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Codes one journal line on its way to disk and back. Neither direction can fail: a codec
// that cannot do its work returns its input, and the journal's JSON decoding decides
// whether the result is a record. Implementations are immutable and thread-safe.
class JournalCodec {
 public:
  virtual ~JournalCodec() = default;
  // The stored form of one plain line (never contains a line feed).
  virtual std::string encode(std::string_view line) const = 0;
  // The plain form of one stored line.
  virtual std::string decode(std::string_view stored) const = 0;
  // Whether encode() seals: what it stores cannot be read without a key.
  virtual bool seals() const { return false; }
  // A keyed hash of `text` (64 lower-case hex) for side files that must recognise what was
  // seen without keeping it; nullopt for a codec without a key.
  virtual std::optional<std::string> keyedHash(std::string_view) const { return std::nullopt; }
};

// The identity: lines are stored as they are (until the journal key is resolved).
class PassthroughJournalCodec final : public JournalCodec {
 public:
  std::string encode(std::string_view line) const override { return std::string(line); }
  std::string decode(std::string_view stored) const override { return std::string(stored); }
};

}  // namespace lumo
