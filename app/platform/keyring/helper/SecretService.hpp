#pragma once
// The Secret Service calls themselves, through libsecret: only the keyring helper (and
// the tests' own set-up) runs them, so the app never maps libsecret and what it loads.
#include <string>
#include <string_view>

#include "app/platform/keyring/Keyring.hpp"

namespace lumo::secret {

KeyringRead read(const std::string& service, std::string_view account);
bool write(const std::string& service, std::string_view account, std::string_view secret);
bool remove(const std::string& service, std::string_view account);
bool unlockDefault(const std::string& service);

}  // namespace lumo::secret
