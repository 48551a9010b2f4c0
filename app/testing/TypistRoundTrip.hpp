#pragma once
// The typist's round trip through real fields of other processes, on either desktop: each
// field holds a prior text, takes each reply byte for byte, and after the undo holds the
// prior text alone. Each toolkit counts accessible lengths in its own unit (Qt in UTF-16,
// GTK in bytes), so every field is read back from inside its own process.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/Probe.hpp"
#include "kit/base/Text.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace lumo::test {

// A probe's field: its widget's name, the probe option that shows it, and the probe.
struct TypistField {
  std::string name;
  QString option;
  const char* program;
};

// Opens each field holding `prior` and focused, focuses it through the desktop
// (`focusedTarget`), and types and takes back every reply in turn.
inline void expectRoundTrips(
    AccessibilityInserter& inserter, const std::string& prior,
    const std::vector<TypistField>& fields, const std::vector<std::string>& replies,
    const std::function<std::optional<InsertTarget>(const Probe&)>& focusedTarget) {
  using Restore = AccessibilityInserter::RestoreOutcome;
  for (const auto& field : fields) {
    Probe probe({"--title", "Typist " + QString::fromStdString(field.name), field.option,
                 QString::fromStdString(prior), "--focus-edit"},
                field.program);
    ASSERT_TRUE(probe.ok()) << field.name;
    const auto target = focusedTarget(probe);
    ASSERT_TRUE(target) << field.name;
    for (const auto& reply : replies) {
      const auto label = field.name + ":" + reply;
      ASSERT_EQ(probe.fieldText(), prior) << label;
      EXPECT_EQ(inserter.insert(reply, *target),
                InsertOutcome::inserted(static_cast<std::int64_t>(text::characterCount(reply))))
          << label;
      EXPECT_EQ(probe.fieldText(), prior + reply) << label;
      EXPECT_EQ(inserter.restoreField(prior, prior + reply, *target), Restore::restored()) << label;
      EXPECT_EQ(probe.fieldText(), prior) << label;
      if (probe.fieldText() != prior) break;
    }
  }
}

}  // namespace lumo::test
