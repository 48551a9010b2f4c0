#pragma once
#include <string>

namespace lumo::test {

// True inside scripts/run-tests, which starts a gnome-keyring in a private D-Bus session.
bool keyringAvailableForTests();
inline constexpr const char* kKeyringSkipMessage =
    "LUMO_TEST_KEYRING is not set: these tests need the gnome-keyring that scripts/run-tests "
    "starts in a private D-Bus session (run `make test` or scripts/run-tests <build dir>)";

// A service name of its own per test, so tests never see each other's items.
std::string uniqueTestService();

// Creates a new collection through gnome-keyring's password interface (no prompt), stores
// one item {service, account} = secret in it and locks the collection. Returns an error
// text, empty on success.
std::string storeInLockedCollection(const std::string& service, const std::string& account,
                                    const std::string& secret);

}  // namespace lumo::test
