#pragma once
#include <cstdlib>
#include <string>

namespace lumo::test {

// How many rounds a kill or race test runs: `fast` in the everyday suite, the count in
// LUMO_SOAK_ROUNDS when it is set (`make soak` sets it to run the same tests for long).
inline int soakRounds(int fast) {
  const char* value = std::getenv("LUMO_SOAK_ROUNDS");
  if (value == nullptr) return fast;
  try {
    const int rounds = std::stoi(value);
    return rounds > 0 ? rounds : fast;
  } catch (const std::exception&) {
    return fast;
  }
}

}  // namespace lumo::test
