#include "kit/guards/LiveCaptureSuppression.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace lumo {
namespace {

using Reason = LiveCaptureSuppression::DropReason;

struct Frame {
  std::string what;
  std::optional<std::string> domain;
  std::string app;
  std::optional<std::string> title;
  std::optional<Reason> drop;
};

void expectFrames(const std::vector<Frame>& frames, bool enabled, const SealedSetConfig& config) {
  for (const auto& f : frames) {
    EXPECT_EQ(LiveCaptureSuppression::dropReason(f.domain, f.app, f.title, enabled, config), f.drop)
        << f.what;
  }
}

TEST(LiveCaptureSuppression, DropsSealedSitesBrandsAndPrivateWindows) {
  expectFrames(
      {
          {"sealed domain", "chase.com", "Google Chrome", "Chase — Accounts", Reason::sealedDomain},
          {"sealed outranks private", "chase.com", "Google Chrome", "Incognito — chase.com",
           Reason::sealedDomain},
          {"brand without a domain", std::nullopt, "Google Chrome", "Chase — Accounts Overview",
           Reason::sealedDomain},
          {"brand with a blank domain", "  ", "Firefox", "Coinbase - Buy", Reason::sealedDomain},
          {"private, no domain", std::nullopt, "Google Chrome", "New Incognito Tab",
           Reason::privateWindow},
          {"private, known domain", "notion.so", "Firefox",
           "Notes — Mozilla Firefox Private Browsing", Reason::privateWindow},
          {"ordinary browsing", "notion.so", "Google Chrome", "Q3 planning", std::nullopt},
          {"ordinary editor", std::nullopt, "Code", "main.cpp — lumo", std::nullopt},
          {"nothing at all", std::nullopt, "", std::nullopt, std::nullopt},
      },
      true, SealedSetConfig::defaultOn());
}

TEST(LiveCaptureSuppression, AKnownDomainIsNotJudgedByTitleBrands) {
  auto noBanking = SealedSetConfig::defaultOn();
  noBanking.setEnabled("banking", false);
  expectFrames(
      {
          {"unsealed bank in its own tab", "chase.com", "Safari", "Chase", std::nullopt},
          {"other site naming a bank", "news.example", "Firefox", "Chase posts results",
           std::nullopt},
          {"still-sealed category", "bitwarden.com", "Safari", "Vault", Reason::sealedDomain},
      },
      true, noBanking);
  expectFrames(
      {{"news site naming a bank", "news.example", "Firefox", "Chase posts results", std::nullopt}},
      true, SealedSetConfig::defaultOn());
}

TEST(LiveCaptureSuppression, SwitchedOffPassesEverything) {
  expectFrames(
      {
          {"sealed domain in a private title", "chase.com", "Google Chrome", "Incognito",
           std::nullopt},
          {"brand without domain", std::nullopt, "Google Chrome", "Chase", std::nullopt},
      },
      false, SealedSetConfig::defaultOn());
}

TEST(LiveCaptureSuppression, RawValuesRoundTrip) {
  EXPECT_EQ(toString(Reason::sealedDomain), "sealed domain");
  EXPECT_EQ(toString(Reason::privateWindow), "private window");
  for (auto r : {Reason::sealedDomain, Reason::privateWindow}) {
    EXPECT_EQ(dropReasonFromRawValue(toString(r)), r);
  }
  EXPECT_EQ(dropReasonFromRawValue("sealedDomain"), std::nullopt);
  EXPECT_EQ(dropReasonFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace lumo
