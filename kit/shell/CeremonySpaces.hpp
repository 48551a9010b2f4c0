#pragma once
// The one or two space names typed during the ceremony, turned into space ids. Neither
// operation looks at the workspace: creating the spaces is the caller's business.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumo {

struct CeremonySpaces {
  struct Named {
    std::string id;       // Workspace::slug of the trimmed name
    std::string display;  // the name as typed, trimmed
    bool operator==(const Named&) const = default;
  };

  enum class Invalid {
    empty,      // a required name gives no id
    collision,  // both names give the same id
  };

  // Both names required: two Named, or `empty` / `collision`.
  static std::variant<std::vector<Named>, Invalid> resolve(std::string_view first,
                                                           std::string_view second);
  // Blank names and names without a letter or digit are dropped without complaint; the
  // only failure is `collision`.
  static std::variant<std::vector<Named>, Invalid> resolveOptional(std::string_view first,
                                                                   std::string_view second);
};

std::string_view toString(CeremonySpaces::Invalid invalid);

}  // namespace lumo
