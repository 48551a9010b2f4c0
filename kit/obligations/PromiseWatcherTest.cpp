#include "kit/obligations/PromiseWatcher.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Detected = PromiseWatcher::Detected;

}  // namespace

void PrintTo(const PromiseWatcher::Detected& d, std::ostream* out) {
  *out << '"' << d.action << "\" due " << d.duePhrase.value_or("(none)") << " at " << d.confidence;
}

namespace {

TEST(PromiseWatcher, CatchesFirstPersonPromises) {
  struct Case {
    std::string text;
    std::optional<Detected> detected;
  };
  const std::vector<Case> cases = {
      {"I'll send the revised deck on friday", Detected{"send the revised deck", "friday", 0.95}},
      {"I'll send it", Detected{"send it", std::nullopt, 0.92}},
      {"I’ll send it", Detected{"send it", std::nullopt, 0.90}},
      {"I will have the numbers", Detected{"have the numbers", std::nullopt, 0.90}},
      {"I'll send it tomorrow.", Detected{"send it", "tomorrow", 0.95}},
      {"We'll ship the build by 2026-07-15", Detected{"ship the build", "2026-07-15", 0.85}},
      {"Te mando el contrato mañana", Detected{"mando el contrato", "mañana", 0.93}},
      {"sure, I'll send it", Detected{"send it", std::nullopt, 0.92}},
      {"Sure, I'll send it", Detected{"Sure, send it", std::nullopt, 0.92}},
      {"I'll send the cobalt report", Detected{"send the cobalt report", "cob", 0.95}},
      {"I'll fix", Detected{"fix", std::nullopt, 0.90}},
      {"I'll send friday's numbers to the board",
       Detected{"send friday's numbers to the board", "friday", 0.95}},
      {"I'll send it next week, friday at the latest",
       Detected{"send it next week, friday at the latest", "next week", 0.95}},
      {"I'm going to prepare the eod summary", Detected{"prepare the eod summary", "eod", 0.91}},
      {"let me pull the numbers", Detected{"pull the numbers", std::nullopt, 0.85}},
      {"voy a preparar la propuesta el lunes", Detected{"preparar la propuesta", "lunes", 0.93}},
      {"ok so I'll review the draft", Detected{"so review the draft", std::nullopt, 0.90}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PromiseWatcher::detect(c.text), c.detected) << c.text;
  }
}

// ASCII text takes shortcuts (matching over its lower-cased copy, the due ending looked for
// in the last words); one accented letter sends the same text down the general road,
// which must give the same promise.
TEST(PromiseWatcher, AsciiTextReadsAsAccentedTextDoes) {
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += "the team went over the numbers again ";
  const std::vector<std::string> cases = {
      "I'll SEND the Deck to Ana and   the   team by end of week.",
      "I'll send the Deck para el viernes",
      "We will share the Deck  \t on 2026-07-15 !",
      "OK, I'LL SEND THE Deck TOMORROW",
      "i'm going to update the Deck, let me check. I can send it by EOD",
      "Te lo mando the Deck hoy",
      "I'll send the Deck\nwith notes\r\nby friday .",
      longer + "I'll send the Deck by friday.",
      "I'll send the Deck before the tuesday review with the team",
      "We met on tuesday. I'll send the Deck to Ana!\n\nThanks for the notes, we will talk",
      "Thanks. Lo mando. el Deck",
  };
  for (const auto& ascii : cases) {
    std::string accented = ascii;
    accented.replace(accented.find("Deck"), 4, "D\u00E9ck");
    const auto plain = PromiseWatcher::detect(ascii);
    auto general = PromiseWatcher::detect(accented);
    ASSERT_TRUE(plain && general) << ascii;
    general->action.replace(general->action.find("D\u00E9ck"), 5, "Deck");
    EXPECT_EQ(plain, general) << ascii;
  }
}

// The ASCII walk against the patterns on many made-up texts: phrases that promise or
// guard, near misses (a word running on, a missing space), dates, day words and every
// kind of white space, in many orders.
TEST(PromiseWatcher, AsciiWalkAgreesWithThePatterns) {
  const std::vector<std::string> pieces = {"I'll",
                                           "i ll",
                                           "ill",
                                           "I will",
                                           "we'll",
                                           "We will",
                                           "I'm going to",
                                           "im going to",
                                           "let me",
                                           "I can",
                                           "voy a",
                                           "te lo",
                                           "te los",
                                           "te",
                                           "si",
                                           "if",
                                           "whether",
                                           "unless",
                                           "you'll",
                                           "can you",
                                           "please",
                                           "They'll",
                                           "he will",
                                           "puedes",
                                           "me lo mandas",
                                           "nos mandas",
                                           "send",
                                           "Share",
                                           "get",
                                           "it",
                                           "you",
                                           "that",
                                           "mando",
                                           "envio",
                                           "paso",
                                           "mandar",
                                           "el",
                                           "la",
                                           "les",
                                           "se",
                                           "hoy",
                                           "lunes",
                                           "friday",
                                           "Tuesday",
                                           "2026-07-15",
                                           "x2026-07-15",
                                           "2026-07-15x",
                                           "standby",
                                           "eod",
                                           "end of day",
                                           "by",
                                           "so",
                                           "ok,",
                                           "okay",
                                           "Sure,",
                                           "the",
                                           "_send",
                                           "send_",
                                           "i'",
                                           "ll",
                                           "yo",
                                           "we",
                                           "i",
                                           ".",
                                           "!",
                                           ",",
                                           "'"};
  const std::vector<std::string> gaps = {" ", " ", " ", "  ", "\t", "\n", "\r\n", "\v", "\f", ""};
  std::uint32_t seed = 12345;
  const auto next = [&](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  for (int round = 0; round < 4000; ++round) {
    std::string ascii;
    const std::size_t count = 2 + next(8), deckAt = next(count);
    for (std::size_t i = 0; i < count; ++i) {
      ascii += i == deckAt ? "Deck" : pieces[next(pieces.size())];
      ascii += gaps[next(gaps.size())];
    }
    std::string accented = ascii;
    accented.replace(accented.find("Deck"), 4, "D\u00E9ck");
    const auto plain = PromiseWatcher::detect(ascii);
    auto general = PromiseWatcher::detect(accented);
    ASSERT_EQ(plain.has_value(), general.has_value()) << ascii;
    if (!plain) continue;
    if (const auto at = general->action.find("D\u00E9ck"); at != std::string::npos) {
      general->action.replace(at, 5, "Deck");
    }
    ASSERT_EQ(plain, general) << ascii;
  }
}

// Endings the walk's texts never have (detection trims them first), read by cleanAction.
TEST(PromiseWatcher, AsciiDueEndingsReadAsThePatternReadsThem) {
  for (const std::string ascii :
       {"send the Deck friday\v", "send the Deck friday.\v", "send the Deck friday..",
        "send the Deck friday. !", "send the Deck by friday \n", "send the Deck ontoday",
        "send the Deck standby friday", "send the Deck para el  2026-07-15 !\t"}) {
    std::string accented = ascii;
    accented.replace(accented.find("Deck"), 4, "D\u00E9ck");
    auto general = PromiseWatcher::cleanAction(accented);
    ASSERT_TRUE(general) << ascii;
    general->replace(general->find("D\u00E9ck"), 5, "Deck");
    EXPECT_EQ(PromiseWatcher::cleanAction(ascii), general) << ascii;
  }
}

TEST(PromiseWatcher, IgnoresQuestionsRequestsAndOthersPromises) {
  for (const std::string text :
       {"Can I send it tomorrow?",
        "Could you send the deck",
        "Please send the invoice",
        "They'll send it friday",
        "She will email you",
        "you'll get it",
        "If we ship it friday "
        "we're fine",
        "si te lo mando hoy",
        "¿me lo mandas hoy?",
        "puedes mandar el contrato",
        "I'll think about it",
        "I'll do",
        "ok",
        "I'll",
        "the deck is attached",
        "Send the deck",
        "> I'll send the deck tomorrow",
        "Thanks!\nOn Mon, 3 Mar 2026, Marta wrote:\nI'll send the deck tomorrow",
        "\xff\xfe I'll \xc3",
        ""}) {
    EXPECT_EQ(PromiseWatcher::detect(text), std::nullopt) << text;
  }
}

TEST(PromiseWatcher, QuotedReplyMaterialIsLeftOut) {
  const std::string reply =
      "I'll send the deck tomorrow\n  > I'll pay the invoice\nOn Tue, 3 Mar 2026 at 10:02, Ana "
      "<ana@example.com> wrote:  \n> older\nI'll ship it";
  EXPECT_EQ(PromiseWatcher::stripQuoted(reply), "I'll send the deck tomorrow");
  EXPECT_EQ(PromiseWatcher::detect(reply), (Detected{"send the deck", "tomorrow", 0.95}));
  EXPECT_EQ(PromiseWatcher::stripQuoted("a\n\n\tb\n"), "a\n\n\tb\n");
  EXPECT_EQ(PromiseWatcher::stripQuoted("a\nOn it, we wrote: \nb"), "a");  // a header by the rule
  EXPECT_EQ(PromiseWatcher::stripQuoted("ONWARD we wrote:"), "ONWARD we wrote:");
  EXPECT_EQ(PromiseWatcher::stripQuoted("online notes wrote: x"), "online notes wrote: x");
}

TEST(PromiseWatcher, DuePhrasesFollowTheirPrecedence) {
  struct Case {
    std::string lowered;
    std::optional<std::string> due;
  };
  const std::vector<Case> cases = {
      {"by friday or 2026-07-15", "2026-07-15"},
      {"eod friday", "eod"},
      {"friday next week", "next week"},
      {"monday or friday", "monday"},
      {"fridays", std::nullopt},
      {"el miércoles", "miércoles"},
      {"a más tardar el viernes", "a más tardar"},
      {"nothing here", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PromiseWatcher::extractDue(c.lowered), c.due) << c.lowered;
}

TEST(PromiseWatcher, AsCommitmentIsWhatTheOperatorOwes) {
  const auto commitment = PromiseWatcher::asCommitment({"send the deck", "friday", 0.95});
  EXPECT_EQ(commitment, (Commitment{"send the deck", CommitmentDirection::iOwe, "friday", 0.95}));
}

// In a long mail the promise is its own sentence: what was promised and by when come from
// it, not from the mail around it, wherever it stands and whatever script surrounds it.
TEST(PromiseWatcher, ALongTextGivesOnlyThePromisingSentence) {
  const auto filler = [](std::string_view sentences) {
    std::string out;
    while (out.size() < 20 * 1024) out += sentences;
    return out;
  };
  const std::string ascii = filler(
      "Thanks for the notes from Tuesday, the numbers look right to me. We went over the "
      "pricing with the team and nobody objected.\n");
  const std::string accented = filler(
      "La reuni\u00F3n del martes sali\u00F3 bien, gracias por las notas. \u00DCber das "
      "Wochenende war das Caf\u00E9 zu, \u00E7a arrive.\n");
  const std::string promise = "I'll send the revised deck on friday.";
  const Detected sent{"send the revised deck", "friday", 0.95};
  struct Case {
    std::string where, text;
    Detected detected;
  };
  std::vector<Case> cases;
  for (const auto& [script, around] :
       {std::pair{"ascii", ascii}, std::pair{"accented", accented}}) {
    const std::string half = around.substr(0, around.find('\n', around.size() / 2) + 1);
    cases.push_back({std::string(script) + " start", promise + " " + around, sent});
    cases.push_back({std::string(script) + " middle", half + promise + "\n" + around, sent});
    cases.push_back({std::string(script) + " end", around + "\n" + promise, sent});
    cases.push_back({std::string(script) + " no deadline of its own",
                     around + "Thanks again. I'll send the deck!\n\n" + around,
                     Detected{"send the deck", std::nullopt, 0.92}});
  }
  cases.push_back({"short", "Got it. I'll send the deck tomorrow! Thanks for the notes",
                   Detected{"send the deck", "tomorrow", 0.95}});
  cases.push_back({"a title's full stop",
                   "Thanks. I'll call Dr. Ortiz and Ms. Vega tomorrow. See you",
                   Detected{"call Dr. Ortiz and Ms. Vega", "tomorrow", 0.93}});
  // A deadline said on its own right after the promise belongs to it; a day merely named
  // in the next sentence does not.
  cases.push_back({"a deadline of its own after", "I'll send it over. By Friday. Thanks",
                   Detected{"send it over", "friday", 0.95}});
  cases.push_back({"tomorrow on its own", "Te mando el informe. Mañana sin falta.",
                   Detected{"mando el informe", "mañana", 0.93}});
  cases.push_back({"at the latest", "I'll send it over. Tomorrow at the latest.",
                   Detected{"send it over", "tomorrow", 0.95}});
  cases.push_back({"a day named after", "I'll send it over. Tuesday is the board meeting.",
                   Detected{"send it over", std::nullopt, 0.92}});
  cases.push_back({"wrapped",
                   "Thanks for the notes.\nI'll send the deck\nto Ana and the team by\nfriday",
                   Detected{"send the deck to Ana and the team", "friday", 0.95}});
  for (const auto& c : cases) EXPECT_EQ(PromiseWatcher::detect(c.text), c.detected) << c.where;
}

TEST(PromiseWatcher, LongTextsStayLinear) {
  std::string filler;
  while (filler.size() < 100 * 1024) filler += "the quarterly numbers look fine to me. ";
  EXPECT_EQ(PromiseWatcher::detect(filler), std::nullopt);
  EXPECT_EQ(PromiseWatcher::detect(filler + "\nI'll send the deck tomorrow")->duePhrase,
            "tomorrow");
  std::string spanish;
  while (spanish.size() < 100 * 1024) spanish += "lo mando ";
  // The lookahead of the Spanish pattern runs per occurrence: bounded, never a hang.
  (void)PromiseWatcher::detect(spanish);
}

}  // namespace
}  // namespace lumo
