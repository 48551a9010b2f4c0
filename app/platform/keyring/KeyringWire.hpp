#pragma once
// What the keyring helper (helper/main.cpp) answers on its standard output, one call per
// process: a read's outcome is one byte ('f' found, 'n' not found, 'u' unavailable) and
// the secret, or the reason, as the rest; a write, removal or unlock is '1' when the
// Secret Service confirmed and '0' when not. No answer (a helper that died or was never
// there) is never read as "not found".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/keyring/Keyring.hpp"

namespace lumo::KeyringWire {

// The largest secret written or read: far above any key the app keeps.
constexpr std::size_t kMaxSecret = std::size_t(1) << 20;

std::string readAnswer(const KeyringRead& read);
std::string doneAnswer(bool done);

// None when the bytes are not one answer of that kind.
std::optional<KeyringRead> parseRead(std::string_view answer);
std::optional<bool> parseDone(std::string_view answer);

}  // namespace lumo::KeyringWire
