#include "app/platform/keyring/KeyringWire.hpp"

namespace lumo::KeyringWire {

std::string readAnswer(const KeyringRead& read) {
  switch (read.outcome) {
    case KeyringRead::Outcome::found:
      return "f" + read.secret;
    case KeyringRead::Outcome::notFound:
      return "n";
    case KeyringRead::Outcome::unavailable:
      return "u" + read.reason;
  }
  return "u";
}

std::string doneAnswer(bool done) { return done ? "1" : "0"; }

std::optional<KeyringRead> parseRead(std::string_view answer) {
  if (answer.empty() || answer.size() > kMaxSecret + 1) return std::nullopt;
  const std::string rest(answer.substr(1));
  switch (answer.front()) {
    case 'f':
      return KeyringRead{KeyringRead::Outcome::found, rest, {}};
    case 'n':
      if (!rest.empty()) return std::nullopt;
      return KeyringRead{KeyringRead::Outcome::notFound, {}, {}};
    case 'u':
      return KeyringRead{KeyringRead::Outcome::unavailable, {}, rest};
    default:
      return std::nullopt;
  }
}

std::optional<bool> parseDone(std::string_view answer) {
  if (answer == "1") return true;
  if (answer == "0") return false;
  return std::nullopt;
}

}  // namespace lumo::KeyringWire
