#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "kit/base/Text.hpp"

namespace lumo::test {

// Word error rate of a hypothesis against a reference: word-level edit distance over the
// reference's word count, case and punctuation ignored.
inline double wordErrorRate(const std::string& reference, const std::string& hypothesis) {
  const auto words = [](const std::string& s) {
    std::string cleaned;
    for (char c : text::toLower(s))
      cleaned += (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') ? c : ' ';
    return text::splitWords(cleaned);
  };
  const auto ref = words(reference), hyp = words(hypothesis);
  std::vector<std::size_t> row(hyp.size() + 1);
  for (std::size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= ref.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= hyp.size(); ++j) {
      const std::size_t above = row[j];
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return ref.empty() ? (hyp.empty() ? 0.0 : 1.0)
                     : static_cast<double>(row[hyp.size()]) / ref.size();
}

}  // namespace lumo::test
