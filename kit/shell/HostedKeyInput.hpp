#pragma once
// What the key entry accepts as a hosted-model API key.
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

struct HostedKeyInput {
  enum class Verdict { save, nothing, refused };
  struct Result {
    Verdict verdict = Verdict::nothing;
    std::string key;  // the trimmed key when saved
  };

  // Surrounding white space and line breaks are dropped; empty means "change nothing".
  // Inner blanks or control characters mean a paste went wrong: such a key would never
  // authenticate and could break the request header, so it is refused.
  static Result check(std::string_view typed);

  static constexpr const char* refusedToast =
      "Couldn't save the key\nThat key has spaces or line breaks in it — paste it again.";
};

}  // namespace lumo
