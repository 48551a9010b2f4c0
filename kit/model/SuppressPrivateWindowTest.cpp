/*
 * Feeds pairs of application name and window title to SuppressPrivateWindow::isPrivate and
 * compares the verdicts. The tests cover its two routes to a match, the browser-specific pairs and
 * the markers that count in any application, and then the titles that must not match. The near
 * misses matter as much as the hits, since a wider marker would suppress ordinary windows.
 */
#include "kit/model/SuppressPrivateWindow.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace lumo {
namespace {

struct Case {
  std::string app;
  std::optional<std::string> title;
  bool isPrivate;
};

// The message prints application and title, so a failing row can be found although all rows share
// this one line.
void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(SuppressPrivateWindow::isPrivate(c.app, c.title), c.isPrivate)
        << "app '" << c.app << "' title '" << c.title.value_or("<none>") << "'";
  }
}

TEST(SuppressPrivateWindow, RecognisesEachBrowsersMarker) {
  expectCases({
      {"Google Chrome", "New Incognito Tab", true},
      {"Safari", "Private Browsing", true},
      {"Microsoft Edge", "InPrivate window — chase.com", true},
      {"Firefox", "Inbox — Mozilla Firefox Private Browsing", true},
      {"Brave Web Browser", "New Private Tab - Brave", true},
      {"Arc", "Incognito", true},
  });
}

// "chromium" does not contain "chrome", so the Chromium row matches through the any-application
// marker "incognito" and not through a browser pair.
TEST(SuppressPrivateWindow, RecognisesLinuxTitleSuffixes) {
  expectCases({
      {"Google Chrome", "New Tab - Google Chrome (Incognito)", true},
      {"Chromium", "Docs - Chromium (Incognito)", true},
      {"Vivaldi", "Start Page - Vivaldi (Private)", true},
      {"Opera", "Speed Dial - Opera (Private)", true},
      {"Firefox", "Mozilla Firefox Private Browsing", true},
      // Only the parenthesised mode counts for these two, not the word in a page title.
      {"Vivaldi", "Private equity memo - Vivaldi", false},
      {"Opera", "Private equity memo - Opera", false},
  });
}

// Firefox needs "private browsing" in full, so "Private notes" is not enough; the other two
// applications have no pair of their own.
TEST(SuppressPrivateWindow, OrdinaryWindowsAreNotPrivate) {
  expectCases({
      {"Google Chrome", "Q3 planning doc", false},
      {"Firefox", "Private notes — Mozilla Firefox", false},
      {"gedit", "private-notes.txt", false},
      {"Code", "Private equity memo", false},
  });
}

TEST(SuppressPrivateWindow, SafariAndBraveCountTheWordPrivateAnywhere) {
  expectCases({
      {"Safari", "Private equity memo", true},
      {"Brave", "my private list", true},
      {"TextEdit", "Private equity memo", false},
  });
}

TEST(SuppressPrivateWindow, MarkersCountInAnyApplicationEvenUnnamed) {
  expectCases({
      {"", "Incognito", true},
      {"Some App", "INPRIVATE", true},
      {"", "private browsing is on", true},
      {"", "ordinary", false},
  });
}

// The title is tested before the application name, so even a known browser gives false here.
TEST(SuppressPrivateWindow, MissingOrEmptyTitleIsNeverPrivate) {
  expectCases({
      {"Safari", std::nullopt, false},
      {"Google Chrome", "", false},
      {"", std::nullopt, false},
  });
}

}  // namespace
}  // namespace lumo
