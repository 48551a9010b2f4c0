#pragma once
// Where the GNOME test desktop (scripts/test-gnome, started once per suite) can be reached,
// as scripts/test-session exports it. Empty outside `make test`: the tests skip.
#include <cstdlib>
#include <string>

namespace lumo::test {

struct GnomeVariables {
  static std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }
  static std::string socket() { return variable("LUMO_TEST_GNOME_WAYLAND_DISPLAY"); }
  static std::string bus() { return variable("LUMO_TEST_GNOME_BUS"); }
  static std::string display() { return variable("LUMO_TEST_GNOME_DISPLAY"); }
  static std::string xauthority() { return variable("LUMO_TEST_GNOME_XAUTHORITY"); }
};

}  // namespace lumo::test
