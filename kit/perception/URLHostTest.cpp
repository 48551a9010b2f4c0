#include "kit/perception/URLHost.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(URLHost, ExtractsTheHostOrNothing) {
  struct Case {
    std::optional<std::string> input;
    std::optional<std::string> host;
  };
  const std::vector<Case> cases = {
      {"https://www.Example.COM/Path/To?q=1", "example.com"},
      {"https://login.bank.example.com/x", "login.bank.example.com"},
      {"http://example.com:8080/a?b=c#frag", "example.com"},
      {"https://example.com?x=1", "example.com"},
      {"https://example.com#top", "example.com"},
      {"chase.com/signin?next=https://example.org", "chase.com"},
      {"https://chase.com\\@example.org/", "chase.com"},
      {"https://user:pa55@example.com/path", "example.com"},
      {"https://example.com/path/user@other.com", "example.com"},
      {"https://example.com/?mail=a@b.org", "example.com"},
      {"github.com/lumo/issues", "github.com"},
      {"  example.org  \n", "example.org"},
      {"example.com:443", "example.com"},
      {"xn--bcher-kva.example/", "xn--bcher-kva.example"},
      {"www.www.example.com", "www.example.com"},
      {"192.168.1.10:3000/admin", "192.168.1.10"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   \t", std::nullopt},
      {"localhost:3000", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"about:blank", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"how to bake bread", std::nullopt},
      {"http://[::1]:8080/", std::nullopt},
      {"file:///Users/me/notes.txt", std::nullopt},
      {".example.com", std::nullopt},
      {"example.com.", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(URLHost::host(c.input), c.host) << c.input.value_or("(none)");
  }
}

}  // namespace
}  // namespace lumo
