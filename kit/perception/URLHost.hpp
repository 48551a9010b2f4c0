#pragma once
#include <optional>
#include <string>

namespace lumo {

// The host of a browser address or address-bar text: scheme, user info, port, path, query
// and fragment cut, lower-cased, one leading "www." dropped, other subdomains kept.
// Nothing for empty input, opaque schemes (mailto:, about:), bracketed IPv6 literals,
// dot-less names and text with spaces.
struct URLHost {
  static std::optional<std::string> host(const std::optional<std::string>& address);
};

}  // namespace lumo
