// Reads one account and prints the outcome: "found", "notFound" or "unavailable", then
// whether this process maps libsecret afterwards ("libsecret mapped" or "libsecret not
// mapped": the calls run in the keyring helper, never here).
#include <fstream>
#include <iostream>
#include <string>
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
  std::ifstream maps("/proc/self/maps");
  bool mapped = false;
  for (std::string line; std::getline(maps, line);)
    mapped = mapped || line.find("libsecret") != std::string::npos;
  std::cout << (mapped ? "libsecret mapped\n" : "libsecret not mapped\n");
  return 0;
}
