#pragma once
#include <string>

namespace lumo::test {

// The day card's clip rule for the row tests: drop a trailing due note, fold white space,
// cut at the last space within `max` characters and add "…".
std::string rowClip(const std::string& clause, int max);

}  // namespace lumo::test
