#pragma once
#include <cstddef>

namespace lumo {

// A field's caret and selection, in Unicode scalars of its text.
struct FieldCaret {
  std::size_t at = 0;
  std::size_t from = 0, to = 0;  // the selected run [from, to); empty when none
  bool selects() const { return to > from; }
  bool operator==(const FieldCaret&) const = default;
};

}  // namespace lumo
