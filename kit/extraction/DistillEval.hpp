#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <vector>
#include "kit/memory/Commitment.hpp"

namespace lumo {

// One block chosen for evaluation.
struct EvalBlock {
  std::string id;  // day + "#" + round (3 digits) + "-" + shortHash(text)
  std::string day;
  std::string app;
  std::string text;
  bool operator==(const EvalBlock&) const = default;
};

void to_json(nlohmann::json& j, const EvalBlock& b);
void from_json(const nlohmann::json& j, EvalBlock& b);  // all four keys required

// Measures commitment extraction offline against hand-labelled ("golden") commitments:
// sampling of blocks across days, matching of predicted to golden commitments by their
// descriptions, optional judge confirmations, and the aggregate score. Pure functions,
// for a command-line host.
struct DistillEval {
  struct SampleBlock {
    std::string text;
    std::string app;
  };
  struct Day {
    std::string day;
    std::vector<SampleBlock> blocks;
  };

  struct Match {
    long long goldenIndex = 0;
    long long predictedIndex = 0;
    double similarity = 0;  // 0 for a pair the judge confirmed
    bool viaJudge = false;
    bool operator==(const Match&) const = default;
  };
  struct BlockMatch {
    std::vector<Match> matches;
    std::vector<long long> missedGolden;  // ascending
    std::vector<long long> hallucinated;  // ascending
    bool operator==(const BlockMatch&) const = default;
  };
  struct JudgedPair {
    long long golden = 0;
    long long predicted = 0;
  };
  struct ScoredBlock {
    std::vector<Commitment> golden;
    std::vector<Commitment> predicted;  // empty for a block whose extraction failed
    BlockMatch match;
    long long latencyMs = 0;
  };
  struct Score {
    std::string provider;
    std::string model;
    long long blocks = 0;
    long long errors = 0;
    long long goldenTotal = 0;
    long long predictedTotal = 0;
    long long matched = 0;
    double precision = 0, recall = 0, f1 = 0, weighted = 0;
    double directionAccuracy = 0, dueDateAccuracy = 0;
    long long meanLatencyMs = 0;
    bool operator==(const Score&) const = default;
  };

  // Deterministic pick: blocks of at least minChars characters, at most perDayCap per
  // day, one per document (the longest capture wins), dealt round-robin across days up to
  // `total`. Throws lumo::Error for a negative perDayCap.
  static std::vector<EvalBlock> sample(const std::vector<Day>& dayBlocks, long long total,
                                       long long perDayCap, long long minChars);
  // Jaccard index of the two texts' tokens; 0 when either has none.
  static double similarity(const std::string& a, const std::string& b);
  // Greedy pairing by similarity (ties by golden, then predicted position).
  static BlockMatch matchCommitments(const std::vector<Commitment>& golden,
                                     const std::vector<Commitment>& predicted, double threshold);
  // Adds the judge's pairs that are both still unmatched.
  static BlockMatch applyJudge(const BlockMatch& match, const std::vector<JudgedPair>& confirmed);
  // Throws lumo::Error when a match names a position outside its block's lists.
  static Score score(const std::string& provider, const std::string& model,
                     const std::vector<ScoredBlock>& perBlock, long long errors);

  // Lower-cased, diacritics removed, split on anything not a letter, mark or digit.
  static std::vector<std::string> pieces(const std::string& text);
  static std::set<std::string> tokens(const std::string& text);  // pieces of 2+ characters
  static std::string dedupKey(const std::string& text);          // pieces joined, 160 max
  // The low 32 bits of 64-bit FNV-1a over the UTF-8 bytes, as 8 hex digits.
  static std::string shortHash(const std::string& text);
};

void to_json(nlohmann::json& j, const DistillEval::Match& m);
void from_json(const nlohmann::json& j, DistillEval::Match& m);
void to_json(nlohmann::json& j, const DistillEval::BlockMatch& m);
void from_json(const nlohmann::json& j, DistillEval::BlockMatch& m);
void to_json(nlohmann::json& j, const DistillEval::Score& s);
void from_json(const nlohmann::json& j, DistillEval::Score& s);

// The harness's self-check: each check's description and whether it passed.
void runEvalSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
