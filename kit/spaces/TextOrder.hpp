#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include "kit/base/Text.hpp"

namespace lumo {

// The order of lists people read: Unicode scalar values after canonical composition, so
// "é" and "e" + U+0301 sort alike and plain ASCII sorts by bytes ("B" before "a"). UTF-8
// byte order is scalar order, so the composed forms compare as bytes.
inline void sortInTextOrder(std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(texts.size());
  for (auto& t : texts) keyed.emplace_back(text::nfc(t), std::move(t));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = std::move(keyed[i].second);
}

}  // namespace lumo
