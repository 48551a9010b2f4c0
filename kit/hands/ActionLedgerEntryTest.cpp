/*
 * Checks one ledger entry by itself, with no ledger file involved: its one-line JSON form, its
 * strict decoding and its undo rule. The tests start from a filled or a bare entry, change one
 * thing and look at the result. The encoded line is also parsed as plain JSON, so the key names
 * are pinned without relying on the decoder.
 */
#include "kit/hands/ActionLedgerEntry.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

using Entry = ActionLedgerEntry;

// Fills each optional that now() takes, so that the nested inverse, snapshot and verify objects
// exist for the tests to damage. payloadRef and undoOf stay empty, because now() has no parameter
// for them.
Entry full() {
  Entry e = Entry::now(
      "acme", "S1", "executor", 2, "runbook.step", "set git user.email to a@b.co", "hash",
      Entry::Target{std::nullopt, std::nullopt, std::nullopt, "/r", std::nullopt, std::nullopt},
      Entry::Snapshot{std::nullopt, std::vector<std::string>{"a", "b"}, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, "old@b.co", "2025-03-04T09:15:00Z"},
      Entry::Inverse{Entry::Inverse::Kind::restoreGitConfig,
                     std::vector<std::string>{"git", "config"}, "/r", "note"},
      Entry::Outcome::done, "read back a@b.co", Entry::Verify{true, "ok"},
      Entry::User{true, false, 1}, "P1", *parseIso("2025-03-04T09:15:00Z"));
  return e;
}

TEST(ActionLedgerEntry, EncodesRequiredKeysOnlyAndRoundTrips) {
  Entry bare =
      Entry::now(std::nullopt, std::nullopt, "executor", 0, "v", "s", std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt, Entry::Outcome::blocked, std::nullopt, std::nullopt,
                 Entry::User{}, std::nullopt, *parseIso("2025-03-04T09:15:00Z"));
  const auto line = bare.encodeLine();
  ASSERT_TRUE(line);
  const auto j = Json::parse(*line);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  // These eight are the non-optional fields. The user object is written even when it holds nothing
  // but defaults.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "lane", "outcome", "summary", "tier", "ts",
                                            "user", "verb"}));
  EXPECT_EQ(j["user"].size(), 3u);
  EXPECT_EQ(line->find("null"), std::string::npos);
  // The ledger ends each entry with a line feed, so one inside the encoded form would split the
  // entry in two.
  EXPECT_EQ(line->find('\n'), std::string::npos);
  EXPECT_EQ(j["ts"], "2025-03-04T09:15:00Z");
  EXPECT_EQ(bare.id.size(), 36u);
  // Upper-casing leaves digits and hyphens alone, so equality means the id holds no lower-case
  // letter.
  EXPECT_EQ(bare.id, text::toUpper(bare.id));

  const Entry e = full();
  EXPECT_EQ(Entry::decodeLine(*e.encodeLine()), e);
  // Both entries carry the same time, so the id cannot come from the time alone.
  EXPECT_NE(Entry::now(std::nullopt, std::nullopt, "l", 0, "v", "s", std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, Entry::Outcome::done, std::nullopt, std::nullopt,
                       {}, std::nullopt, *parseIso("2025-03-04T09:15:00Z"))
                .id,
            bare.id);
}

TEST(ActionLedgerEntry, DecodingIsWholeOrNothing) {
  Json good = Json::parse(*full().encodeLine());
  // Works on a fresh copy of the good entry at each call, so every bad line has just its own
  // fault.
  auto variant = [&](auto change) {
    Json j = good;
    change(j);
    return j.dump();
  };
  EXPECT_TRUE(Entry::decodeLine(variant([](Json& j) { j["extra"] = 1; })));
  const auto nullSpace = Entry::decodeLine(variant([](Json& j) { j["space_id"] = nullptr; }));
  ASSERT_TRUE(nullSpace);
  EXPECT_FALSE(nullSpace->spaceID);
  // A null that was read as absent is left out on writing, not written back as null.
  EXPECT_FALSE(Json::parse(*nullSpace->encodeLine()).contains("space_id"));

  struct Case {
    std::string name;
    std::string line;
  };
  // The first seven are well-formed JSON with one member missing or wrong; the last three do not
  // parse as JSON at all.
  const std::vector<Case> bad = {
      {"no user", variant([](Json& j) { j.erase("user"); })},
      {"tier as text", variant([](Json& j) { j["tier"] = "2"; })},
      {"unknown outcome", variant([](Json& j) { j["outcome"] = "maybe"; })},
      {"unknown kind", variant([](Json& j) { j["inverse"]["kind"] = "undo_it"; })},
      {"no captured_at", variant([](Json& j) { j["snapshot"].erase("captured_at"); })},
      {"verify ok as text", variant([](Json& j) { j["verify"]["ok"] = "yes"; })},
      {"dial level fractional", variant([](Json& j) { j["user"]["dial_level"] = 1.5; })},
      {"plain text", "hello"},
      {"torn", good.dump().substr(0, 40)},
      {"invalid UTF-8", "{\"id\":\"\xff\"}"},
  };
  for (const auto& c : bad) EXPECT_FALSE(Entry::decodeLine(c.line)) << c.name;

  Entry broken = full();
  // The byte C3 opens a two-byte UTF-8 sequence, and the text ends before its second byte.
  broken.summary = "bad \xc3";
  EXPECT_FALSE(broken.encodeLine()) << "an entry that is not UTF-8 is not written";
}

TEST(ActionLedgerEntry, UndoableOnlyWhenDoneWithInverseAndNotAnUndo) {
  Entry e = full();
  EXPECT_TRUE(e.isUndoable());
  Entry failed = e;  // its command ran; only the read-back disagreed
  failed.outcome = Entry::Outcome::failed;
  EXPECT_TRUE(failed.isUndoable());
  Entry blocked = e;
  blocked.outcome = Entry::Outcome::blocked;
  EXPECT_FALSE(blocked.isUndoable());
  Entry noInverse = e;
  noInverse.inverse.reset();
  EXPECT_FALSE(noInverse.isUndoable());
  Entry undo = e;
  // The inverse and the done outcome are still there, so the link alone makes the entry not
  // undoable.
  undo.undoOf = "X";
  EXPECT_FALSE(undo.isUndoable());
}

}  // namespace
}  // namespace lumo
