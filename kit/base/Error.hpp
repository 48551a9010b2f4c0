#pragma once
#include <stdexcept>
#include <string>

namespace lumo {

// The one exception type thrown at the kit's edges (stores, providers, decoders).
// Inside features a failure is a value, never an exception that escapes.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumo
