#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "kit/catch/CatchFix.hpp"

namespace lumo {

// How one catch pass over the front application ended.
struct CatchOutcome {
  struct Found {
    std::string card;       // the catch card's three lines
    std::string signature;  // "<document title>|<kind>|<delta in hundredths>"
    CatchFix fix;
    bool operator==(const Found&) const = default;
  };
  struct Clean {
    std::int64_t rows = 0;  // line items over every ledger
    std::string app;
    bool operator==(const Clean&) const = default;
  };
  struct NotAuthorized {  // the application refused the bridge, or is not running for us
    std::string app;
    bool operator==(const NotAuthorized&) const = default;
  };
  struct NoTable {
    bool operator==(const NoTable&) const = default;
  };
  std::variant<Found, Clean, NotAuthorized, NoTable> value;

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  bool operator==(const CatchOutcome&) const = default;
};

}  // namespace lumo
