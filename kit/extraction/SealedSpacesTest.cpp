/*
 * Builds a workspace with sealed and unsealed spaces, passes short texts to `namedIn`, and
 * compares the returned space id, or nullopt, with the expected one. The first test covers exact
 * names, the second disguised or misspelt ones, and the third a sealed space whose name is a
 * common word. Negative cases sit beside the positive ones, so a looser match fails here as surely
 * as a stricter one.
 */
#include "kit/extraction/SealedSpaces.hpp"

#include <gtest/gtest.h>
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// Covers exact runs of whole words, the `except` argument and a workspace without spaces.
TEST(SealedSpaces, FindsTheSealedSpaceATextNames) {
  // Declared before the workspace, so it is destroyed after it.
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.ensureSpace("mercy", "Mercy Hospital", "client", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("acme-co", "Acme Co", "client", CloudPolicy::onDeviceOnly);
  // Two characters are below the minimum of three for the loose match, so this name can be found
  // only as an exact word.
  workspace.ensureSpace("hr", "HR", "project", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("globex", "Globex", "client", CloudPolicy::redacted);

  struct Case {
    std::string text;
    // The id of the space, not its display name; nullopt when no sealed space is named.
    std::optional<std::string> sealed;
  };
  const std::vector<Case> cases = {
      {"Lab results from Mercy Hospital are due Friday.", "mercy"},
      {"call MERCY-hospital's front desk", "mercy"},
      {"Mercy\nHospital billing", "mercy"},
      {"\uFF2D\uFF45\uFF52\uFF43\uFF59 Hospital", "mercy"},  // full-width letters
      {"Sent the deck to ACME-co.", "acme-co"},
      {"Mercy sent a note; the hospital called.", std::nullopt},
      {"Acmeville Co-op meeting", std::nullopt},
      {"HR wants the forms back", "hr"},  // a short name counts as a whole word
      {"meeting with hr about my salary dispute", "hr"},
      {"Thread: 3 hrs booked, HRM rollout", std::nullopt},  // never inside a word or misspelt
      {"Globex renewal", std::nullopt},                     // not sealed
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SealedSpaces::namedIn(c.text, workspace), c.sealed) << c.text;

  // With "mercy" skipped, neither "Acme Co" nor "HR" fits the text, so nothing is found.
  EXPECT_EQ(SealedSpaces::namedIn("Mercy Hospital", workspace, std::string("mercy")), std::nullopt);
  EXPECT_EQ(SealedSpaces::namedIn("Mercy Hospital", Workspace(dir.path() / "none")), std::nullopt);
}

TEST(SealedSpaces, DisguisedAndMisspeltNamesCountAsTheResolverWouldFileThem) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.ensureSpace("mercy", "Mercy Hospital", "client", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("acme-co", "Acme Co", "client", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("globex", "Globex", "client", CloudPolicy::redacted);
  // Both sealed names have two words, so runs of two or three words are compared. "Merck" is one
  // letter from "Mercy" but is not compared alone. "Mercey Hospitl" has one letter added and one
  // lost, just within the limit of two, while "acmecorp" matches because it begins with "acmeco".
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Results from Mercy Hospitl by Friday", "mercy"},                  // misspelt
      {"Results from Mercey Hospitl by Friday", "mercy"},                 // two slips
      {"Results from \u041Cercy H\u043Espital", "mercy"},                 // Cyrillic look-alikes
      {"Results from M\u00E9rcy Ho\u0301spital", "mercy"},                // accents
      {"Results from Mer\u200Bcy Hos\u00ADpital", "mercy"},               // invisible characters
      {"Results from **Mercy** _Hospital_", "mercy"},                     // markup
      {"Results from \uFF2D\uFF25\uFF32\uFF23\uFF39 hospital", "mercy"},  // full width
      {"Sent the deck to Acme Corp.", "acme-co"},
      {"Acme Co 2024 renewal", "acme-co"},
      {"Globex renewal, Merck samples, the city hospital", std::nullopt},
      {"Acmeville Co-op meeting", std::nullopt},
      {"Mercy sent a note", std::nullopt},  // one word of a longer name
  };
  for (const auto& [text, sealed] : cases) {
    EXPECT_EQ(SealedSpaces::namedIn(text, workspace), sealed) << text;
  }
}

TEST(SealedSpaces, ASpaceNamedWithACommonWordKeepsTextsUsingItOnTheMachine) {
  // Sealing "Personal" is taken at its word: a text naming it, or a word the resolver
  // would file there, stays local. Unrelated texts still go.
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.ensureSpace("personal", "Personal", "project", CloudPolicy::onDeviceOnly);
  // "personally" begins with "personal", and "personnel" is two edits away (drop an n, turn e into
  // a), so both stay local. "persistent" is further off than that.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Moved my personal notes to the drive", true}, {"PERSONAL: dentist on Monday", true},
      {"Personally I would ship it", true},           {"The personnel file is ready", true},
      {"Per our call, the Q3 plan stands", false},    {"Persistent storage quota raised", false},
  };
  for (const auto& [text, sealed] : cases) {
    // One space exists, so whether there is a value says as much as its id.
    EXPECT_EQ(SealedSpaces::namedIn(text, workspace).has_value(), sealed) << text;
  }
}

}  // namespace
}  // namespace lumo
