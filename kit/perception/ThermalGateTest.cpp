#include "kit/perception/ThermalGate.hpp"

#include <gtest/gtest.h>
#include <cmath>

namespace lumo {

void PrintTo(const RunMode& mode, std::ostream* os) {
  if (mode.isSuspended()) {
    *os << "suspended";
  } else if (std::holds_alternative<RunMode::Full>(mode.value)) {
    *os << "full";
  } else {
    *os << "relaxed x" << mode.intervalMultiplier();
  }
}

namespace {

using L = ThermalLevel;
using W = TaskWeight;

TEST(ThermalGate, DecidesEveryWeightThermalAndLowPowerCombination) {
  const RunMode full = RunMode::full();
  const RunMode off = RunMode::suspended();
  auto x = [](double m) { return RunMode::relaxed(m); };
  struct Row {
    W weight;
    // nominal, nominal+low, fair, fair+low, serious, serious+low, critical, critical+low
    std::vector<RunMode> modes;
  };
  const std::vector<Row> rows = {
      {W::light, {full, x(2), full, x(2), x(2), x(2), x(4), x(4)}},
      {W::medium, {full, x(3), x(1.5), x(3), x(3), x(3), off, off}},
      {W::heavy, {full, off, x(2), off, off, off, off, off}},
  };
  const L levels[] = {L::nominal, L::fair, L::serious, L::critical};
  for (const auto& row : rows) {
    for (int i = 0; i < 8; ++i) {
      PowerSnapshot power{levels[i / 2], i % 2 == 1};
      EXPECT_EQ(ThermalGate::decide(row.weight, power), row.modes[i])
          << "weight " << static_cast<int>(row.weight) << ", thermal " << i / 2
          << (power.lowPower ? " + low power" : "");
    }
  }
}

TEST(ThermalGate, EqualFactorsKeepTheThermalVerdict) {
  // Serious heat and low power both stretch medium work three times; either way ×3.
  EXPECT_EQ(ThermalGate::decide(W::medium, {L::serious, true}), RunMode::relaxed(3));
}

TEST(RunMode, MultipliersCompareUniformly) {
  EXPECT_EQ(RunMode::full().intervalMultiplier(), 1.0);
  EXPECT_EQ(RunMode::relaxed(1.5).intervalMultiplier(), 1.5);
  EXPECT_TRUE(std::isinf(RunMode::suspended().intervalMultiplier()));
  EXPECT_GT(RunMode::suspended().intervalMultiplier(), RunMode::relaxed(1e9).intervalMultiplier());
  EXPECT_TRUE(RunMode::suspended().isSuspended());
  EXPECT_FALSE(RunMode::relaxed(4).isSuspended());
  EXPECT_NE(RunMode::relaxed(1), RunMode::full());
}

TEST(TaskWeight, ReadsRawValuesZeroToTwo) {
  EXPECT_EQ(taskWeightFromRaw(0), W::light);
  EXPECT_EQ(taskWeightFromRaw(2), W::heavy);
  EXPECT_EQ(taskWeightFromRaw(3), std::nullopt);
  EXPECT_EQ(taskWeightFromRaw(-1), std::nullopt);
  EXPECT_LT(W::light, W::medium);
  EXPECT_LT(W::medium, W::heavy);
}

}  // namespace
}  // namespace lumo
