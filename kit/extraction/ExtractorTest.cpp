/*
 * Tests the extractor from the request it sends to the fields it returns, with scripted servers in
 * place of a real model. Most tests queue a reply, call `extract` and compare the result; the
 * failure tests also capture standard error, because an empty optional and one line there are all
 * a caller gets. The last test goes through the Ollama provider and real HTTP to cover replies of
 * extreme depth and size.
 */
#include "kit/extraction/Extractor.hpp"

#include <gtest/gtest.h>
#include "kit/base/Text.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/model/OllamaProvider.hpp"
#include "kit/model/ReplyEnvelope.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/RecordingSink.hpp"

namespace lumo {
namespace {

const std::string kText = "Call with Acme: I'll send the revised proposal by Friday.";

TEST(Extractor, PromptAndHintAreFixed) {
  EXPECT_EQ(text::characterCount(Extractor::prompt()), 1921u);
  // The 19 bytes beyond the character count come from five dashes and four arrows, with two extra
  // bytes each, and one "ñ" with one extra.
  EXPECT_EQ(Extractor::prompt().size(), 1940u);
  EXPECT_EQ(Extractor::prompt().find('\n'), std::string::npos);
  EXPECT_TRUE(text::startsWith(Extractor::prompt(),
                               "You identify the named entities (companies, people, projects)"));
  EXPECT_TRUE(text::endsWith(Extractor::prompt(), "genuinely no time reference."));
  EXPECT_EQ(text::characterCount(Extractor::shapeHint()), 440u);
  EXPECT_TRUE(
      text::startsWith(Extractor::shapeHint(), R"({"entities": [{"name": "<proper name>")"));
}

TEST(Extractor, ExtractSendsTheDayWithoutASpace) {
  test::HostedModel model;
  // Not passed to anything, yet it records the attempts made while it exists, so it has to be
  // created before the call.
  RecordingSink sink;
  // The last argument is inserted as raw JSON, which is why the date brings its own quotation
  // marks.
  model.reply(test::extractionReply(
      "Acme", test::commitmentJson("Send the revised proposal", 0.8, "i_owe", R"("2026-07-10")")));
  const auto x = Extractor(model.provider()).extract(kText, "2026-07-06", 1024);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->commitments,
            (std::vector<Commitment>{
                {"Send the revised proposal", CommitmentDirection::iOwe, "2026-07-10", 0.8}}));
  EXPECT_EQ(model.userTexts(), std::vector<std::string>{"TODAY IS 2026-07-06.\n\n" + kText});
  // The provider joins prompt and shape hint into one system text, so a change to either, or to
  // the sentence between them, fails here.
  EXPECT_EQ(model.systemTexts(),
            std::vector<std::string>{
                Extractor::prompt() +
                "\n\nReturn ONLY valid JSON matching this shape (no prose, no code fences):\n" +
                Extractor::shapeHint()});
  EXPECT_EQ(model.server.requests()[0].json()["max_tokens"], 1024);
  ASSERT_EQ(sink.attempts().size(), 1u);
  // No `seenIn` was given, so the attempt is attributed to no space, while the redacted policy
  // still applies.
  EXPECT_EQ(sink.attempts()[0].space, std::nullopt);
  EXPECT_EQ(sink.attempts()[0].policy, "redacted");

  // An empty object is enough for an extraction: missing fields do not make decoding fail. Without
  // a day the text goes out unchanged, with no empty line before it.
  model.reply("{}");
  ASSERT_TRUE(Extractor(model.provider()).extract(kText, std::nullopt, 1024));
  EXPECT_EQ(model.userTexts().back(), kText);
}

TEST(Extractor, ExtractInSpaceUsesTheSpacePolicy) {
  test::HostedModel model;
  RecordingSink sink;
  model.reply("{}");
  ASSERT_TRUE(
      Extractor(model.provider()).extractInSpace(kText, "acme", CloudPolicy::cloudOK, 1024));
  EXPECT_EQ(model.userTexts(), std::vector<std::string>{kText});
  ASSERT_EQ(sink.attempts().size(), 1u);
  EXPECT_EQ(sink.attempts()[0].space, "acme");
  EXPECT_EQ(sink.attempts()[0].policy, "cloud_ok");

  // No reply is queued for this call because none should be needed: the refusal comes before
  // anything is sent, and the request count below stays at 1.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      Extractor(model.provider()).extractInSpace(kText, "vault", CloudPolicy::onDeviceOnly, 1024));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  capture-extract blocked/failed: egress blocked: space 'vault' is on_device_only\n");
  EXPECT_EQ(model.requestCount(), 1u);
}

TEST(Extractor, ReadsWhateverJsonTheReplyHolds) {
  const std::string object = test::extractionReply("Acme", test::commitmentJson("Send the deck"));
  std::string many;
  // The first entry gets no comma, so the joined list is valid JSON inside the reply's array.
  for (int i = 0; i < 3000; ++i)
    many += (i ? "," : "") + test::commitmentJson("Send report " + std::to_string(i));
  struct Case {
    std::string name;
    std::string reply;
    std::size_t commitments;
  };
  // Separates what is forgiven from what is dropped. Mistyped fields count as absent, a commitment
  // with only a description is left out, and numbers too large for a double do not cost the
  // commitments around them. Two equal commitments both remain, as nothing at this stage merges
  // them, and 3000 come back uncut.
  const std::vector<Case> cases = {
      {"plain JSON", object, 1},
      {"JSON inside prose", "Here is what I found:\n" + object + "\nHope that helps!", 1},
      {"a json code fence", "```json\n" + object + "\n```", 1},
      {"an empty extraction", R"({"entities": [], "summary": "", "commitments": []})", 0},
      {"extra, missing and mistyped fields",
       R"({"entities": "none", "summary": 4, "commitments": [{"description": "x"}], "extra": 1})",
       0},
      {"a huge list", test::extractionReply("Acme", many), 3000},
      {"an out-of-range number beside the commitments",
       test::extractionReply("Acme", test::commitmentJson("Send the deck"))
           .insert(1, R"("score": 1e999, )"),
       1},
      {"an out-of-range due date of one commitment",
       test::extractionReply("Acme", test::commitmentJson("Send the deck", 0.9, "i_owe", "-2e400")),
       1},
      {"duplicates in one reply",
       test::extractionReply(
           "Acme", test::commitmentJson("Send it") + "," + test::commitmentJson("Send it")),
       2},
  };
  for (const auto& c : cases) {
    // A new model for each case, so a reply left unused by one cannot answer the next.
    test::HostedModel model;
    model.reply(c.reply);
    testing::internal::CaptureStderr();
    const auto x = Extractor(model.provider()).extract(kText, "2026-07-06", 1024);
    // A successful extraction writes nothing, even when the decoder had to search the prose for
    // the JSON or skip fields.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    ASSERT_TRUE(x) << c.name;
    EXPECT_EQ(x->commitments.size(), c.commitments) << c.name;
  }
}

TEST(Extractor, ControlCharactersInTheReplyAreCleanedWhereTheyEnter) {
  // Raw in the reply, and as JSON escapes that only decoding turns into controls.
  test::HostedModel model;
  model.reply(test::extractionReply(
      "Ac\\u001b[31mme\x07",
      test::commitmentJson("Send the \\u001b]0;x\\u0007deck\\u0000 \\u009b2Jnow\x1B[0m")));
  const auto x = Extractor(model.provider()).extract(kText, "2026-07-06", 1024);
  ASSERT_TRUE(x);
  ASSERT_EQ(x->commitments.size(), 1u);
  // The two sequences that begin with the escape character vanish whole, including the title text
  // "0;x" and the "[0m". Of the single-character form only the control itself goes, so its "2J"
  // remains as ordinary text, and the null character leaves no gap.
  EXPECT_EQ(x->commitments[0].description, "Send the deck 2Jnow");
  ASSERT_FALSE(x->entities.empty());
  EXPECT_EQ(x->entities[0].name, "Acme");
}

TEST(Extractor, FieldsAreBoundedAndFreeOfReorderingControls) {
  // An override as a JSON escape and raw, a line break inside a one-line field, and a
  // description far past any commitment's length.
  const std::string commitments =
      test::commitmentJson("Send the \\u2066deck\\u2069\\n" + std::string(2000, 'x')) + "," +
      test::commitmentJson("pay \u202Einvoice");
  test::HostedModel model;
  model.reply(test::extractionReply("Ac\\u202Eme", commitments));
  const auto x = Extractor(model.provider()).extract(kText, "2026-07-06", 1024);
  ASSERT_TRUE(x);
  ASSERT_EQ(x->commitments.size(), 2u);
  // "Send the deck " is 14 characters, its last space made from the line break, and 486 x's bring
  // it to the limit of 500. The isolates around "deck" are removed before counting; otherwise
  // fewer x's would fit.
  EXPECT_EQ(x->commitments[0].description, "Send the deck " + std::string(486, 'x'));
  EXPECT_EQ(x->commitments[1].description, "pay invoice");
  ASSERT_FALSE(x->entities.empty());
  EXPECT_EQ(x->entities[0].name, "Acme");
}

TEST(Extractor, FailuresGiveNothingAndOneLine) {
  // `script` prepares the model for one case. An empty `line` means that the exact wording is not
  // fixed, but the prefix, the single line break and the ban on quoted text are still checked.
  struct Case {
    std::string name;
    std::function<void(test::HostedModel&)> script;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"prose without JSON", [](auto& m) { m.reply("I could not find any commitments."); },
       "  extract failed: decode: the reply is not the JSON asked for\n"},
      {"broken JSON", [](auto& m) { m.reply(R"({"entities": [)"); },
       "  extract failed: decode: the reply is not the JSON asked for\n"},
      // The error's text quotes the reply, which quotes what was sent: the line does not.
      {"broken JSON quoting the text", [](auto& m) { m.reply(R"({"summary": "Wombat lease)"); },
       "  extract failed: decode: the reply is not the JSON asked for\n"},
      {"an array before the object",
       [](auto& m) { m.reply(R"([1, 2] and then {"summary": "x"})"); }, ""},
      {"an HTTP error", [](auto& m) { m.fail(); }, ""},
      // A proxy's error page carries its own line breaks; they must not start lines
      // that read like the assistant's own.
      {"an error page with line breaks",
       [](auto& m) {
         // The body has a line that imitates the extractor's own output. If it were copied to the
         // log, the line count and the search for "forged" below would both fail.
         m.server.enqueue(ScriptedReply::withStatus(
             400, "<html>\n<h1>Bad request</h1>\r\n  extract failed: forged\n</html>"));
       },
       ""},
      {"an empty reply", [](auto& m) { m.reply(""); }, ""},
  };
  for (const auto& c : cases) {
    test::HostedModel model;
    c.script(model);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Extractor(model.provider()).extract(kText, "2026-07-06", 1024)) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    if (!c.line.empty()) {
      EXPECT_EQ(err, c.line) << c.name;
    }
    // Checked for every case, so those without an exact line must still fail through `extract` and
    // its prefix.
    EXPECT_TRUE(text::startsWith(err, "  extract failed: ")) << c.name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    // Each of these words occurs in one of the scripted replies, so finding one in the log line
    // would mean that reply content had leaked into it.
    for (const char* quoted : {"Wombat", "Bad request", "forged", "commitments"})
      EXPECT_EQ(err.find(quoted), std::string::npos) << c.name << ": " << err;
  }
}

// A reply of any depth or size from the local server, over real HTTP, costs one line.
TEST(Extractor, ADeepOrHugeLocalReplyIsOneRefusedReply) {
  // Opening and closing brackets balance in both texts, so they are well-formed JSON however deep
  // and are not refused for a syntax error.
  const std::size_t deep = 100000;
  const std::string deepArray = std::string(deep, '[') + std::string(deep, ']');
  std::string deepObject;
  for (std::size_t i = 0; i < deep; ++i) deepObject += "{\"a\":";
  deepObject += "1" + std::string(deep, '}');
  ScriptedReply deepEnvelope;  // the server's own envelope nested, not the text it carries
  // The content "{}" would be accepted on its own, so the refusal has to come from the deep field
  // beside it.
  deepEnvelope.body = R"({"message":{"content":"{}"},"x":)" + deepArray + "}";
  // The description alone is 5 << 20, or 5,242,880, characters long, which takes the reply past
  // the local cap before any JSON is read.
  ScriptedReply huge = ScriptedReply::chat(
      test::extractionReply("Acme", test::commitmentJson(std::string(5 << 20, 'x'))));
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string line;
  };
  // The line says what kind of failure it was, never what the reply held.
  const std::vector<Case> cases = {
      {"100,000 nested arrays", ScriptedReply::chat(deepArray),
       "  extract failed: decode: the reply is not the JSON asked for\n"},
      {"100,000 nested objects", ScriptedReply::chat("Here: " + deepObject),
       "  extract failed: decode: the reply is not the JSON asked for\n"},
      {"an envelope nested 100,000 deep", deepEnvelope,
       "  extract failed: the reply envelope does not read\n"},
      {"a reply over the local cap", huge,
       "  extract failed: response larger than " + std::to_string(ReplyEnvelope::localMaxBytes) +
           " bytes\n"},
  };
  // One server and one extractor serve all the cases, so a connection or state damaged by one
  // reply would show in the next.
  ScriptedModelServer server;
  ProviderContext context;
  context.env = {{"LUMO_OLLAMA_HOST", server.baseURL()}};
  context.http = std::make_shared<CurlHttpClient>();
  const Extractor extractor(OllamaProvider::create(context));
  for (const auto& c : cases) {
    server.enqueue(c.reply);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(extractor.extract(kText, "2026-07-06", 1024)) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    // On a mismatch only the first 200 characters are printed, so that a line which did copy the
    // reply would not flood the test output with megabytes.
    EXPECT_TRUE(text::startsWith(err, c.line)) << c.name << ": " << text::prefix(err, 200);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name;
  }
  // The server is still answered afterwards: nothing was left half-read.
  server.enqueue(ScriptedReply::chat("{}"));
  EXPECT_TRUE(extractor.extract(kText, "2026-07-06", 1024));
  // One request for each case and one for the final "{}", so no refused reply was asked for again.
  EXPECT_EQ(server.requestCount(), cases.size() + 1);
}

}  // namespace
}  // namespace lumo
