// Reads one account and prints the outcome: "found", "notFound" or "unavailable".
#include <iostream>
#include "app/platform/keyring/Keyring.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: app_keyring_probe <service> <account>\n";
    return 2;
  }
  const auto read = lumo::Keyring(argv[1]).read(argv[2]);
  switch (read.outcome) {
    case lumo::KeyringRead::Outcome::found:
      std::cout << "found\n";
      break;
    case lumo::KeyringRead::Outcome::notFound:
      std::cout << "notFound\n";
      break;
    case lumo::KeyringRead::Outcome::unavailable:
      std::cout << "unavailable\n" << read.reason << "\n";
      break;
  }
  return 0;
}
