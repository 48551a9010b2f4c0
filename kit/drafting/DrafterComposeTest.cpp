// Composes as the app runs them: registry → egress guard → hosted provider → a scripted
// model server on 127.0.0.1.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kit/base/Text.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/model/test/HostedModel.hpp"

namespace lumo {
namespace {

using test::owed;
using test::owing;

// Today for the composes in this suite, fixed so that whether a date is past never depends on the
// clock: 2026-06-01 counts as overdue, 2026-08-01 does not.
constexpr const char* kToday = "2026-07-05";
// Added to the golden system texts before comparing, because the system string that reaches the
// server ends with it while the golden files hold only what comes before.
constexpr const char* kSchemaSuffix =
    "\n\nReturn ONLY valid JSON matching this shape (no prose, no code fences):\n(message body, "
    "not JSON)";

// Reads in binary mode because the results are compared byte for byte with what goes over the
// wire. The path starts at LUMO_SOURCE_DIR, or at the current directory when that is unset.
std::string fixture(const std::string& name) {
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root ? root : ".") / "kit/drafting/test" / name,
                   std::ios::binary);
  // A fatal assertion cannot be used in a function that returns a value, so a missing file records
  // a failure under its name and the test goes on with an empty string.
  EXPECT_TRUE(in) << name;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// GoogleTest builds a new fixture object for each test, so spaces and commitments that one test
// adds are not seen by the next.
class DrafterCompose : public ::testing::Test {
 protected:
  DrafterCompose() {
    w.space("acme", "Acme Labs");
    // One overdue obligation that names a person: the name lets a compose go to the model, and the
    // past date shows up in the local text.
    w.add("acme", {owed("send the renewal quote to Ana", "2026-06-01")});
  }
  Drafter drafter() const { return Drafter(w.workspace, w.store); }
  // What a compose for "acme" must yield whenever the model's answer is not used. The parenthesis
  // comes from the due date; the sealed space below has an undated commitment and gets none.
  std::string plain() const {
    return "Following up on send the renewal quote to Ana (was due 2026-06-01 \u2014 overdue).";
  }

  test::DraftingWorkspace w;
};

TEST_F(DrafterCompose, WithoutAProviderWritesLocally) {
  const auto p = drafter().compose("acme", kToday, nullptr, {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->body, plain());
  EXPECT_TRUE(p->degraded);
  EXPECT_EQ(p->source, FactSource::user);
  EXPECT_EQ(p->spaceID, "acme");
}

// The obligation names nobody to write to, so the local text is used even with a working provider,
// and it opens with "Next:" instead of "Following up on". Here degraded means written locally, not
// that a request failed.
TEST_F(DrafterCompose, ASelfTaskNeverAsksTheModel) {
  w.space("solo", "Solo");
  w.add("solo", {owed("score the journal file")});
  test::HostedModel model;
  const auto p = drafter().compose("solo", kToday, model.provider(), {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->body, "Next: score the journal file.");
  EXPECT_TRUE(p->degraded);
  EXPECT_EQ(model.requestCount(), 0u);
}

TEST_F(DrafterCompose, ACleanReplyComesBackByteForByte) {
  const std::vector<std::string> replies = {fixture("replies/clean.txt"),
                                            fixture("replies/blank.txt"),
                                            std::string(60 * 1024, 'q') + " \u2014 end"};
  // The longest reply is 61,440 letters plus six more characters, 61,446 in all, which stays under
  // the 65,536 of maxDraftCharacters. Each reply gets its own model, so the count of one request
  // holds per reply.
  for (const auto& reply : replies) {
    test::HostedModel model;
    model.reply(reply);
    const auto p = drafter().compose("acme", kToday, model.provider(), {});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->body, reply);
    EXPECT_FALSE(p->degraded);
    EXPECT_EQ(model.requestCount(), 1u);
  }
}

TEST_F(DrafterCompose, ControlCharactersTheModelWritesNeverReachTheDraft) {
  test::HostedModel model;
  // Escape sequences must go as a whole, not just their first byte: the title sequence takes its
  // text "owned" with it. The line ending CR LF becomes a plain LF, the lone bell vanishes, and so
  // does the single-character control U+009B at the end. A reply cleaned this way still counts as
  // the model's.
  model.reply("\x1B[2J\x1B]0;owned\x07Hi Ana,\r\nthe quote\x07 is attached.\x1B[0m\u009B");
  const auto p = drafter().compose("acme", kToday, model.provider(), {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->body, "Hi Ana,\nthe quote is attached.");
  EXPECT_FALSE(p->degraded);
}

TEST_F(DrafterCompose, ReorderingControlsAreDroppedAndAnOverlongReplyIsNoDraft) {
  test::HostedModel model;
  // Left in, U+202E would make "xcod.exe" display as "xexe.doc". Only the controls are removed;
  // the letters keep their stored order.
  model.reply("Hi Ana, the file is \u202Excod.exe\u202C and \u2067this\u2069 is attached.");
  auto p = drafter().compose("acme", kToday, model.provider(), {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->body, "Hi Ana, the file is xcod.exe and this is attached.");
  EXPECT_FALSE(p->degraded);

  // Just under the transfer cap once wrapped: it arrives whole, and is still no draft.
  model.reply(std::string(3950u * 1000u, 'w'));
  // 3,950,000 characters exceed the 65,536 limit, so the reply is discarded after it has arrived.
  // The count below is 2 because both composes share this model, which shows that the second
  // request was really sent.
  p = drafter().compose("acme", kToday, model.provider(), {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->body, plain());
  EXPECT_TRUE(p->degraded);
  EXPECT_EQ(model.requestCount(), 2u);
}

TEST_F(DrafterCompose, TheRequestCarriesTheGoldenTexts) {
  test::HostedModel model;
  // One reply for each of the two composes, which differ only in the memory lines added between
  // them. The system text must be the same both times, and only the user text changes.
  model.reply("fine");
  model.reply("fine");
  ASSERT_TRUE(drafter().compose("acme", kToday, model.provider(), {}));
  w.memory("acme", {"- Ana asked for the per-seat price", "- call moved to Thursday"});
  ASSERT_TRUE(drafter().compose("acme", kToday, model.provider(), {}));

  const auto requests = model.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.json()["max_tokens"], 2048);
    EXPECT_EQ(r.json()["system"], fixture("requests/compose-system.txt") + kSchemaSuffix);
  }
  EXPECT_EQ(model.userTexts()[0], fixture("requests/compose-user-bare.txt"));
  EXPECT_EQ(model.userTexts()[1], fixture("requests/compose-user-memory.txt"));
}

// Every way the model can fail or misbehave ends in the local text, degraded, unthrown.
TEST_F(DrafterCompose, MisbehavingRepliesFallBackToTheLocalText) {
  // The field requests is the expected number of attempts, retries included.
  struct Case {
    std::string name;
    std::vector<ScriptedReply> replies;
    std::size_t requests;
  };
  // Stalled once its reply began: headers alone are not the reply, and a wait before the
  // first byte is the provider's first-byte allowance.
  ScriptedReply stalled = ScriptedReply::messages("too late");
  // One byte at a time with three-second pauses falls well under the speed limit set below, so
  // each attempt is given up.
  stalled.paceBytes = 1;
  stalled.pause = std::chrono::seconds(3);
  ScriptedReply truncated = ScriptedReply::messages("cut in half somewhere along the way");
  truncated.truncate = true;
  // Cases that are retried queue three replies, one per attempt. A 400, or a 200 whose content is
  // unusable, is final after one request, since the failure is not treated as passing.
  const std::vector<Case> cases = {
      {"500 three times", std::vector<ScriptedReply>(3, ScriptedReply::withStatus(500)), 3},
      {"429 three times", std::vector<ScriptedReply>(3, ScriptedReply::withStatus(429)), 3},
      {"400", {ScriptedReply::withStatus(400)}, 1},
      {"a stall", std::vector<ScriptedReply>(3, stalled), 3},
      {"a truncated body", std::vector<ScriptedReply>(3, truncated), 3},
      {"200 not JSON", {ScriptedReply{200, "<html>oops</html>", "text/html", {}}}, 1},
      {"content not a list", {ScriptedReply::messagesContent("hello")}, 1},
      {"no text block",
       {ScriptedReply::messagesContent(
           nlohmann::json::array({{{"type", "tool_use"}, {"id", "t1"}, {"name", "x"}}}))},
       1},
      {"empty text", {ScriptedReply::messages("")}, 1},
      {"filler: radar", {ScriptedReply::messages(fixture("replies/filler-radar.txt"))}, 1},
      {"filler: BEST REGARDS",
       {ScriptedReply::messages(fixture("replies/filler-best-regards.txt"))},
       1},
      {"filler: un cordial saludo",
       {ScriptedReply::messages(fixture("replies/filler-saludo.txt"))},
       1},
  };
  // A reply idle for a second once begun is abandoned.
  HttpLimits quick;
  quick.lowSpeedTime = std::chrono::seconds(1);
  quick.lowSpeedBytesPerSecond = 100000;
  for (const auto& c : cases) {
    test::HostedModel model(quick);
    model.server.enqueue(c.replies);
    // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a block of its
    // own.
    std::optional<DraftProposal> p;
    ASSERT_NO_THROW(p = drafter().compose("acme", kToday, model.provider(), {})) << c.name;
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->body, plain()) << c.name;
    EXPECT_TRUE(p->degraded) << c.name;
    EXPECT_EQ(model.requestCount(), c.requests) << c.name;
    // Waits fall between attempts and not after the last: three requests give two waits, one gives
    // none. A case expecting zero requests would wrap this unsigned subtraction around.
    EXPECT_EQ(model.sleeper->waits().size(), c.requests - 1) << c.name;
  }
}

TEST_F(DrafterCompose, AnOnDeviceOnlySpaceSendsNothing) {
  w.space("sealed", "Sealed", CloudPolicy::onDeviceOnly);
  w.add("sealed", {owed("send the sealed quote to Ana")});
  test::HostedModel model;
  // A reply is queued so that a request sent by mistake would succeed and show up in both the body
  // and the count.
  model.reply("should never be asked");
  const auto p = drafter().compose("sealed", kToday, model.provider(), {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->body, "Following up on send the sealed quote to Ana.");
  EXPECT_TRUE(p->degraded);
  EXPECT_EQ(model.requestCount(), 0u);
}

TEST_F(DrafterCompose, ChaseAsksInTheNotesLanguageAndFallsBackToTheChaseText) {
  w.memory("acme", {"- la reuni\u00F3n con Ana fue el martes"});
  // Passed straight to composeChase and never added to the store, since a chase works on the
  // commitment it is given.
  const auto theirs = owing("Ana env\u00EDa el SOW firmado", "2026-06-20");
  test::HostedModel model;
  model.reply("Hola Ana, \u00BFc\u00F3mo va el SOW?");
  const auto sent = drafter().composeChase("acme", theirs, kToday, model.provider(), {});
  EXPECT_FALSE(sent.degraded);
  EXPECT_EQ(sent.source, FactSource::call);
  EXPECT_EQ(model.systemTexts()[0], fixture("requests/chase-system.txt") + kSchemaSuffix);
  EXPECT_EQ(model.userTexts()[0], fixture("requests/chase-user.txt"));

  const auto local = drafter().composeChase("acme", theirs, kToday, nullptr, {});
  EXPECT_TRUE(local.degraded);
  EXPECT_EQ(local.body,
            "\u00BFAlguna novedad sobre Ana env\u00EDa el SOW firmado (you'd said 2026-06-20)?");
  // An id that names no space folder stays local.
  for (const std::string bad : {"", "..", "a/b"}) {
    // The model has already served the first chase, so the check compares against a count taken
    // just before each call.
    const auto before = model.requestCount();
    EXPECT_TRUE(drafter().composeChase(bad, theirs, kToday, model.provider(), {}).degraded);
    EXPECT_EQ(model.requestCount(), before) << bad;
  }
  // Only the source differs from the earlier chases, which shows that the proposal takes it from
  // the commitment.
  auto sourced = theirs;
  sourced.source = FactSource::perception;
  EXPECT_EQ(drafter().composeChase("acme", sourced, kToday, nullptr, {}).source,
            FactSource::perception);
}

TEST_F(DrafterCompose, CallFollowUpCutsTheListsAndAddressesTheGivenName) {
  // The numbers give the intended order, while the insertion order is shuffled. "owed 1" is added
  // last yet must come out on top, as 2026-06-01 is the earliest date.
  w.space("call", "Acme Labs");
  w.add("call", {owed("owed 6"), owed("owed 4"), owed("owed 3", "2026-08-01"), owed("owed 5"),
                 owed("owed 2", "2026-06-02"), owed("owed 1", "2026-06-01")});
  const std::vector<StoredCommitment> theirs = {owing("theirs 1", "2026-07-01"), owing("theirs 2"),
                                                owing("theirs 3"), owing("theirs 4"),
                                                owing("theirs 5")};
  test::HostedModel model;
  model.reply("Ana, thanks for the time today.");
  const auto p =
      drafter().composeCallFollowUp("call", "Ana Mar\u00EDa L\u00F3pez", CallLanguage::mixed,
                                    theirs, "the renewal", kToday, model.provider());
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->degraded);
  EXPECT_EQ(p->commitment.description, "owed 1");
  EXPECT_EQ(model.systemTexts()[0], fixture("requests/call-system.txt") + kSchemaSuffix);
  EXPECT_EQ(model.userTexts()[0], fixture("requests/call-user.txt"));

  // Locally the mixed call is written in English; nothing owed gives nothing.
  const auto local =
      drafter().composeCallFollowUp("call", "Ana Mar\u00EDa L\u00F3pez", CallLanguage::mixed,
                                    theirs, std::nullopt, kToday, nullptr);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->body, "Hi Ana \u2014 following up on owed 1 (was due 2026-06-01).");
  // What others owe is not enough: the list passed here is full, but this space has no commitment
  // of the operator's.
  EXPECT_FALSE(drafter().composeCallFollowUp("nobody", "Ana", CallLanguage::en, theirs,
                                             std::nullopt, kToday, nullptr));
}

TEST_F(DrafterCompose, CallFollowUpGivenNamesAndDetectedLanguage) {
  w.space("es", "Cliente");
  w.add("es", {owed("enviar la propuesta", "2026-06-01")});
  w.memory("es", {"- la reuni\u00F3n de la semana que viene"});
  struct Case {
    std::string recipient;
    CallLanguage language;
    std::string body;
  };
  // The given name ends at the first space and not at a tab, so "Ana\tMaría" is kept whole. An
  // unknown language is detected from the Spanish notes, whereas an explicit English stays English
  // despite them.
  const std::vector<Case> cases = {
      {"Ana  Mar\u00EDa", CallLanguage::unknown,
       "Hola Ana \u2014 sobre enviar la propuesta (era para 2026-06-01)."},
      {"Ana\tMar\u00EDa", CallLanguage::es,
       "Hola Ana\tMar\u00EDa \u2014 sobre enviar la propuesta (era para 2026-06-01)."},
      {"   ", CallLanguage::en,
       "Hi     \u2014 following up on enviar la propuesta (was due 2026-06-01)."},
      {"", CallLanguage::en,
       "Hi  \u2014 following up on enviar la propuesta (was due 2026-06-01)."},
  };
  for (const auto& c : cases) {
    const auto p = drafter().composeCallFollowUp("es", c.recipient, c.language, {}, std::nullopt,
                                                 kToday, nullptr);
    ASSERT_TRUE(p) << c.recipient;
    EXPECT_EQ(p->body, c.body) << c.recipient;
  }
  test::HostedModel model;
  model.reply("Hola Ana.");
  // An empty topic must act like an absent one and leave its sentence out of the user text. The
  // detected language has to reach the model's instructions too.
  ASSERT_TRUE(drafter().composeCallFollowUp("es", "Ana", CallLanguage::unknown, {}, "", kToday,
                                            model.provider()));
  EXPECT_TRUE(text::contains(model.systemTexts()[0],
                             "\u2022 LANGUAGE: Write in Spanish (this is the language the call was "
                             "held in)."));
  EXPECT_FALSE(text::contains(model.userTexts()[0], "The call was about"));
}

}  // namespace
}  // namespace lumo
