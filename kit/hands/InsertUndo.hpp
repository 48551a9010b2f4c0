#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumo {

// Whether a typed reply can be taken back: only while the field holds exactly what was
// there before with the typed text spliced in once, so an undo never overwrites what the
// operator typed or changed since. Texts compare in NFC (an application may hand back
// either form through accessibility).
struct InsertUndo {
  struct Decision {
    struct Restore {
      std::string to;  // the prior text; empty when there was none
      bool operator==(const Restore&) const = default;
    };
    struct Refuse {
      std::string reason;  // shown to the operator unchanged
      bool operator==(const Refuse&) const = default;
    };
    std::variant<Restore, Refuse> value;
    static Decision restore(std::string to) { return {Restore{std::move(to)}}; }
    static Decision refuse(std::string reason) { return {Refuse{std::move(reason)}}; }
    bool operator==(const Decision&) const = default;
  };

  static Decision decide(const std::optional<std::string>& priorText,
                         const std::string& insertedText,
                         const std::optional<std::string>& currentText);

  // Where `current` holds `prior` with one run of bytes put in, at a character boundary of
  // UTF-8: that run's offset and length in Unicode scalars of `current`; none when
  // `current` is not that. An undo deletes exactly this run and leaves the rest of the
  // field (and its formatting) alone.
  struct Span {
    std::size_t from = 0;
    std::size_t length = 0;
    bool operator==(const Span&) const = default;
  };
  static std::optional<Span> insertedSpan(std::string_view prior, std::string_view current);

  // Whether `current` is `prior` with `inserted` put in at exactly one position, in
  // user-perceived characters of the NFC forms. Linear in the texts' lengths.
  static bool isSingleSplice(std::string_view prior, std::string_view inserted,
                             std::string_view current);
};

}  // namespace lumo
