/*
 * Picks text blocks for an evaluation set, pairs predicted commitments with golden ones and turns
 * the pairs into figures. Text comparison runs through one chain: a text is folded and cut into
 * pieces, and the pieces become either the token set behind similarity or the key that finds
 * repeated documents. Matching yields index lists for one block, a judge's pairs can move
 * leftovers into the matches, and scoring resolves those indices against the golden and predicted
 * vectors, so these must keep their order in between.
 */
#include "kit/extraction/DistillEval.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// Marks count as part of a word so that those folding leaves in place, such as spacing vowel
// signs, do not cut it in two.
bool isWordCodePoint(UChar32 c) {
  const auto mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Lower-cased and stripped of non-spacing marks after canonical decomposition, so an
// accented letter and its plain letter read the same; letters that do not decompose
// ("ø", "ł") stay as they are.
icu::UnicodeString folded(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns both normalizers, so they must not be deleted here.
  const auto* nfd = icu::Normalizer2::getNFDInstance(status);
  const auto* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw Error("ICU normalizer unavailable");
  const icu::UnicodeString lower = icu::UnicodeString::fromUTF8(text::toLower(text));
  const icu::UnicodeString decomposed = nfd->normalize(lower, status);
  icu::UnicodeString stripped;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    // "É" is lower-cased to "é", decomposes to "e" plus U+0301, and only the "e" is kept.
    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
    i += U16_LENGTH(c);
  }
  // Recomposing rejoins what decomposition split into letters, such as a Hangul syllable, which
  // would otherwise count as two or three characters.
  icu::UnicodeString composed = nfc->normalize(stripped, status);
  if (U_FAILURE(status)) return stripped;
  return composed;
}

// Valid positions run from 0 to size - 1, so an empty list refuses every position. The sign is
// tested before the cast to unsigned.
void checkPosition(long long p, std::size_t size) {
  if (p < 0 || static_cast<unsigned long long>(p) >= size)
    throw Error("eval: a match names position " + std::to_string(p) + " of a list of " +
                std::to_string(size));
}

}  // namespace

std::vector<std::string> DistillEval::pieces(const std::string& text) {
  const icu::UnicodeString s = folded(text);
  std::vector<std::string> out;
  icu::UnicodeString current;
  const auto flush = [&] {
    if (current.isEmpty()) return;
    std::string utf8;
    current.toUTF8String(utf8);
    out.push_back(std::move(utf8));
    current.remove();
  };
  // The index moves in UTF-16 units, one or two per code point, so a surrogate pair is read whole.
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    if (isWordCodePoint(c)) {
      current.append(c);
    } else {
      flush();
    }
    i += U16_LENGTH(c);
  }
  // A word that runs to the end of the text has no separator after it to flush it.
  flush();
  return out;
}

// A set, so a repeated word weighs once in similarity. The length limit counts characters, not
// bytes: "ø" takes two bytes but is dropped as a single character.
std::set<std::string> DistillEval::tokens(const std::string& text) {
  std::set<std::string> out;
  for (auto& piece : pieces(text)) {
    if (text::characterCount(piece) >= 2) out.insert(std::move(piece));
  }
  return out;
}

// Texts that differ only in case, accents, punctuation or spacing share a key, and so do long
// texts that first differ after the 160th character.
std::string DistillEval::dedupKey(const std::string& text) {
  return text::prefix(text::join(pieces(text), " "), 160);
}

std::string DistillEval::shortHash(const std::string& text) {
  // 32 bits are enough to carry the low half of the 64-bit hash: the rest of the 64-bit prime is
  // 2^40, which cannot reach these bits.
  std::uint32_t h = 0x84222325u;
  for (const unsigned char byte : text) {
    h ^= byte;
    h *= 0x1B3u;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return hex;
}

double DistillEval::similarity(const std::string& a, const std::string& b) {
  const auto ta = tokens(a), tb = tokens(b);
  if (ta.empty() || tb.empty()) return 0;
  std::size_t common = 0;
  for (const auto& t : ta) common += tb.count(t);
  // The shared tokens sit in both sizes and are subtracted once to get the union: 6 and 5 tokens
  // with 5 in common give 5 / (6 + 5 - 5) = 0.83.
  return static_cast<double>(common) / static_cast<double>(ta.size() + tb.size() - common);
}

// Works in three passes: collect candidates per day, find the winning capture for each key over
// all days, then deal the survivors out. The candidates hold pointers into dayBlocks, which stays
// untouched throughout.
std::vector<EvalBlock> DistillEval::sample(const std::vector<Day>& dayBlocks, long long total,
                                           long long perDayCap, long long minChars) {
  if (perDayCap < 0) throw Error("eval: negative per-day cap");
  struct Candidate {
    const SampleBlock* block;
    std::string key;
    std::size_t length;
  };
  std::vector<std::vector<Candidate>> perDay;
  for (const auto& day : dayBlocks) {
    std::vector<Candidate> kept;
    for (const auto& block : day.blocks) {
      // The cap counts blocks already kept, so blocks that are too short use up no place. It
      // applies before duplicates are removed, so a capture that later loses to a longer one still
      // takes a place.
      if (static_cast<long long>(kept.size()) >= perDayCap) break;
      const auto length = text::characterCount(block.text);
      if (static_cast<long long>(length) < minChars) continue;
      kept.push_back({&block, dedupKey(block.text), length});
    }
    perDay.push_back(std::move(kept));
  }

  struct Winner {
    std::size_t day;
    const SampleBlock* block;
    std::size_t length;
  };
  std::map<std::string, Winner> winners;
  for (std::size_t d = 0; d < perDay.size(); ++d) {
    for (const auto& c : perDay[d]) {
      auto [it, fresh] = winners.try_emplace(c.key, Winner{d, c.block, c.length});
      // Strictly longer, so among captures of equal length the first one met, in day and then
      // block order, stays the winner.
      if (!fresh && c.length > it->second.length) it->second = {d, c.block, c.length};
    }
  }
  for (std::size_t d = 0; d < perDay.size(); ++d) {
    auto& list = perDay[d];
    // A candidate survives if it has the winner's day and text. The same text captured twice on
    // one day therefore passes here and is caught by takenKeys below.
    std::erase_if(list, [&](const Candidate& c) {
      const auto& w = winners.at(c.key);
      return dayBlocks[w.day].day != dayBlocks[d].day || w.block->text != c.block->text;
    });
  }

  std::vector<EvalBlock> taken;
  if (total < 1) return taken;
  std::set<std::string> takenKeys;
  // Each round takes position `round` from every day's list, so early rounds spread the sample
  // over the days. Lists of 2 and 1 blocks with a total of 10 yield day one, day two, day one.
  for (std::size_t round = 0; static_cast<long long>(taken.size()) < total; ++round) {
    bool tookAny = false;
    for (std::size_t d = 0; d < perDay.size(); ++d) {
      // The total is tested here as well because it can be reached in the middle of a round.
      if (round >= perDay[d].size() || static_cast<long long>(taken.size()) >= total) continue;
      const auto& c = perDay[d][round];
      if (!takenKeys.insert(c.key).second) continue;
      char number[24];
      // The number is the block's place in its day's list after losers were removed, padded to
      // three digits: 7 becomes "007".
      std::snprintf(number, sizeof number, "%03zu", round);
      const auto& day = dayBlocks[d].day;
      taken.push_back(
          {day + "#" + number + "-" + shortHash(c.block->text), day, c.block->app, c.block->text});
      tookAny = true;
    }
    if (!tookAny) break;
  }
  return taken;
}

DistillEval::BlockMatch DistillEval::matchCommitments(const std::vector<Commitment>& golden,
                                                      const std::vector<Commitment>& predicted,
                                                      double threshold) {
  struct Candidate {
    long long g, p;
    double s;
  };
  std::vector<Candidate> candidates;
  for (std::size_t g = 0; g < golden.size(); ++g) {
    for (std::size_t p = 0; p < predicted.size(); ++p) {
      const double s = similarity(golden[g].description, predicted[p].description);
      // The threshold is inclusive: a pair that scores exactly the threshold is a candidate.
      if (s >= threshold) candidates.push_back({(long long)g, (long long)p, s});
    }
  }
  // Breaking ties by position gives a total order, so the result does not depend on how std::sort
  // treats equal elements.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.s != b.s) return a.s > b.s;
    if (a.g != b.g) return a.g < b.g;
    return a.p < b.p;
  });
  std::vector<bool> goldenTaken(golden.size()), predictedTaken(predicted.size());
  BlockMatch result;
  for (const auto& c : candidates) {
    // The strongest pair claims both sides for good. With 0.8 for (0,0), 0.6 for (0,1) and 0.5 for
    // (1,0), only (0,0) is matched.
    if (goldenTaken[c.g] || predictedTaken[c.p]) continue;
    goldenTaken[c.g] = predictedTaken[c.p] = true;
    result.matches.push_back({c.g, c.p, c.s, false});
  }
  for (std::size_t g = 0; g < golden.size(); ++g)
    if (!goldenTaken[g]) result.missedGolden.push_back(static_cast<long long>(g));
  for (std::size_t p = 0; p < predicted.size(); ++p)
    if (!predictedTaken[p]) result.hallucinated.push_back(static_cast<long long>(p));
  return result;
}

DistillEval::BlockMatch DistillEval::applyJudge(const BlockMatch& match,
                                                const std::vector<JudgedPair>& confirmed) {
  BlockMatch result = match;
  const auto holds = [](const std::vector<long long>& list, long long v) {
    return std::find(list.begin(), list.end(), v) != list.end();
  };
  for (const auto& pair : confirmed) {
    // Both lists shrink as pairs are applied, so a later pair naming a side already used is
    // skipped, as is one naming an index in neither list. Confirming (2,2) and then (2,3) adds
    // only the first.
    if (!holds(result.missedGolden, pair.golden) || !holds(result.hallucinated, pair.predicted))
      continue;
    std::erase(result.missedGolden, pair.golden);
    std::erase(result.hallucinated, pair.predicted);
    result.matches.push_back({pair.golden, pair.predicted, 0, true});
  }
  return result;
}

// Totals are summed over all blocks before dividing, so a block with many commitments weighs more
// than one with few. The leftover lists are not read, and `errors` is passed through unchanged.
DistillEval::Score DistillEval::score(const std::string& provider, const std::string& model,
                                      const std::vector<ScoredBlock>& perBlock, long long errors) {
  Score s;
  s.provider = provider;
  s.model = model;
  s.blocks = static_cast<long long>(perBlock.size());
  s.errors = errors;
  long long directionAgreed = 0, dueAgreed = 0, latency = 0;
  for (const auto& block : perBlock) {
    s.goldenTotal += static_cast<long long>(block.golden.size());
    s.predictedTotal += static_cast<long long>(block.predicted.size());
    s.matched += static_cast<long long>(block.match.matches.size());
    latency += block.latencyMs;
    for (const auto& m : block.match.matches) {
      // Both positions must be checked before they index the vectors below.
      checkPosition(m.goldenIndex, block.golden.size());
      checkPosition(m.predictedIndex, block.predicted.size());
      const auto& g = block.golden[m.goldenIndex];
      const auto& p = block.predicted[m.predictedIndex];
      if (g.direction == p.direction) ++directionAgreed;
      // Two commitments that both lack a due date agree.
      if (g.dueDate == p.dueDate) ++dueAgreed;
    }
  }
  const auto ratio = [](long long part, long long whole) {
    // Nothing out of nothing counts as perfect: a run without predictions has precision 1, and
    // accuracies without a match are 1.
    return whole == 0 ? 1.0 : static_cast<double>(part) / static_cast<double>(whole);
  };
  s.precision = ratio(s.matched, s.predictedTotal);
  s.recall = ratio(s.matched, s.goldenTotal);
  const double sum = s.precision + s.recall;
  // Precision and recall can both be 0, which would divide 0 by 0.
  s.f1 = sum == 0 ? 0 : 2 * s.precision * s.recall / sum;
  // Recall weighs more: precision 2/3 and recall 1/2 give 0.2 + 0.35 = 0.55.
  s.weighted = 0.3 * s.precision + 0.7 * s.recall;
  s.directionAccuracy = ratio(directionAgreed, s.matched);
  s.dueDateAccuracy = ratio(dueAgreed, s.matched);
  // Integer division drops the fraction of a millisecond.
  s.meanLatencyMs = s.blocks == 0 ? 0 : latency / s.blocks;
  return s;
}

void to_json(Json& j, const EvalBlock& b) {
  j = Json{{"id", b.id}, {"day", b.day}, {"app", b.app}, {"text", b.text}};
}
// Fields are filled in order, so when a missing key throws, those before it have already been
// overwritten in `b`.
void from_json(const Json& j, EvalBlock& b) {
  j.at("id").get_to(b.id);
  j.at("day").get_to(b.day);
  j.at("app").get_to(b.app);
  j.at("text").get_to(b.text);
}
void to_json(Json& j, const DistillEval::Match& m) {
  j = Json{{"goldenIndex", m.goldenIndex},
           {"predictedIndex", m.predictedIndex},
           {"similarity", m.similarity},
           {"viaJudge", m.viaJudge}};
}
void from_json(const Json& j, DistillEval::Match& m) {
  j.at("goldenIndex").get_to(m.goldenIndex);
  j.at("predictedIndex").get_to(m.predictedIndex);
  j.at("similarity").get_to(m.similarity);
  j.at("viaJudge").get_to(m.viaJudge);
}
// The matches are converted element by element through the Match overload above.
void to_json(Json& j, const DistillEval::BlockMatch& m) {
  j = Json{
      {"matches", m.matches}, {"missedGolden", m.missedGolden}, {"hallucinated", m.hallucinated}};
}
void from_json(const Json& j, DistillEval::BlockMatch& m) {
  j.at("matches").get_to(m.matches);
  j.at("missedGolden").get_to(m.missedGolden);
  j.at("hallucinated").get_to(m.hallucinated);
}
void to_json(Json& j, const DistillEval::Score& s) {
  j = Json{{"provider", s.provider},
           {"model", s.model},
           {"blocks", s.blocks},
           {"errors", s.errors},
           {"goldenTotal", s.goldenTotal},
           {"predictedTotal", s.predictedTotal},
           {"matched", s.matched},
           {"precision", s.precision},
           {"recall", s.recall},
           {"f1", s.f1},
           {"weighted", s.weighted},
           {"directionAccuracy", s.directionAccuracy},
           {"dueDateAccuracy", s.dueDateAccuracy},
           {"meanLatencyMs", s.meanLatencyMs}};
}
// The ratios are read as stored, not recomputed from the counts.
void from_json(const Json& j, DistillEval::Score& s) {
  j.at("provider").get_to(s.provider);
  j.at("model").get_to(s.model);
  j.at("blocks").get_to(s.blocks);
  j.at("errors").get_to(s.errors);
  j.at("goldenTotal").get_to(s.goldenTotal);
  j.at("predictedTotal").get_to(s.predictedTotal);
  j.at("matched").get_to(s.matched);
  j.at("precision").get_to(s.precision);
  j.at("recall").get_to(s.recall);
  j.at("f1").get_to(s.f1);
  j.at("weighted").get_to(s.weighted);
  j.at("directionAccuracy").get_to(s.directionAccuracy);
  j.at("dueDateAccuracy").get_to(s.dueDateAccuracy);
  j.at("meanLatencyMs").get_to(s.meanLatencyMs);
}

}  // namespace lumo
