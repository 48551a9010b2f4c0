/*
 * Runs a fixed list of named checks and counts how many hold. Each group builds sample sheets,
 * passes them through the same stages as real input (scanner or CSV loader, then
 * CatchParser::assemble, then CatchEngine::detect), and compares the catches with sums worked out
 * by hand. The groups share one Checks object, which keeps the tally, and otherwise do not depend
 * on one another. Only the meter group touches the disk, in a folder that run creates beforehand
 * and removes afterwards.
 */
#include "kit/catch/CatchSelftest.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <system_error>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/catch/CatchEngine.hpp"
#include "kit/catch/CatchFixSafety.hpp"
#include "kit/catch/CatchParser.hpp"
#include "kit/catch/LedgerCSV.hpp"
#include "kit/catch/SheetScan.hpp"
#include "kit/model/Backoff.hpp"
#include "kit/model/CallMeter.hpp"
#include "kit/sight/GridReconstruct.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Tally passed by reference through the groups. It is called like a function with a name and a
// condition, and the name is used only for reporting a failure.
class Checks {
 public:
  explicit Checks(bool verbose) : verbose_(verbose) {}
  void operator()(const char* name, const std::function<bool()>& condition) {
    // Counted before the condition runs, so a check that throws still adds to the total and shows
    // up as a failure.
    ++result_.total;
    bool held = false;
    // Conditions may use at() and value() without testing first: a missing element or an empty
    // optional throws a std::exception, which ends up here as a failed check instead of stopping
    // the suite.
    try {
      held = condition();
    } catch (const std::exception&) {
      held = false;
    }
    if (held) {
      ++result_.passed;
    } else if (verbose_) {
      std::cerr << "  \u2717 " << name << "\n";
    }
  }
  CatchSelftest::Result result() const { return result_; }

 private:
  bool verbose_;
  CatchSelftest::Result result_;
};

// Throws when the text is not money. Inside a condition that is a failed check, but the groups
// also call it while building their samples, outside a check, so give it only text that must
// parse.
Money money(std::string_view text) { return Money::parse(text).value(); }
LineItem item(std::string label, std::string_view amount,
              std::optional<std::string> at = std::nullopt) {
  return {std::move(label), money(amount), std::move(at)};
}

// Keeps a failed parse as nullopt. Comparing that with a number is simply false, so the check
// fails without an exception.
std::optional<std::int64_t> minorOf(std::string_view text) {
  const auto m = Money::parse(text);
  return m ? std::optional(m->minor) : std::nullopt;
}

// Follows drafts through assembly and detection and gathers the catches of all sections in section
// order. A section that yields no ledger adds nothing, so a test that expects silence should also
// check the section's rows.
std::vector<Catch> catchesOf(const std::vector<LedgerDraft>& sections) {
  std::vector<Catch> all;
  for (const auto& section : sections) {
    if (const auto ledger = CatchParser::assemble(section)) {
      for (auto& c : CatchEngine::detect(*ledger)) all.push_back(std::move(c));
    }
  }
  return all;
}

// Needs kind and delta to match on the same catch. The delta is in minor units, so 1370000 means
// $13,700.
bool hasCatch(const std::vector<Catch>& all, CatchKind kind, std::int64_t delta) {
  return std::any_of(all.begin(), all.end(),
                     [&](const Catch& c) { return c.kind == kind && c.delta.minor == delta; });
}

// The limit itself is allowed, and an empty list passes, which is why the callers pair this with
// hasCatch on the same list.
bool noneAbove(const std::vector<Catch>& all, std::int64_t limit) {
  return std::none_of(all.begin(), all.end(),
                      [&](const Catch& c) { return c.delta.minor > limit; });
}

// Returns the engine's top-ranked catch. Nullopt covers both a missing ledger and a ledger without
// catches.
std::optional<Catch> firstCatch(const std::optional<Ledger>& ledger) {
  if (!ledger) return std::nullopt;
  const auto found = CatchEngine::detect(*ledger);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Used where a sheet has catches of both kinds, so that the check does not depend on how they are
// ranked.
std::optional<Catch> firstOfKind(const std::vector<Catch>& all, CatchKind kind) {
  for (const auto& c : all)
    if (c.kind == kind) return c;
  return std::nullopt;
}

// Expected values are in hundredths: "$18.4k" is 18.4 x 1,000 x 100 = 1840000, and "1.1M" is
// 110000000. Parentheses and a leading minus both make the amount negative.
void moneyChecks(Checks& check) {
  check("parse plain", [] { return minorOf("1234") == 123400; });
  check("parse commas + cents", [] { return minorOf("$1,234.56") == 123456; });
  check("parse currency code", [] { return money("USD 50").currency == "USD"; });
  check("parse parens = negative", [] { return minorOf("(1,234.50)") == -123450; });
  check("parse leading minus", [] { return minorOf("-$500") == -50000; });
  check("parse k suffix", [] { return minorOf("$18.4k") == 1840000; });
  check("parse M suffix", [] { return minorOf("1.1M") == 110000000; });
  check("parse MXN symbol", [] { return money("MX$2,000").currency == "MXN"; });
  check("reject percent", [] { return !Money::parse("22%"); });
  check("reject non-number", [] { return !Money::parse("Q3"); });
  check("reject em-dash", [] { return !Money::parse("\u2014"); });
  // A single decimal digit counts as tenths, so 10.5 becomes 1050 and not 1005.
  check("half cent rounds down to cents", [] { return minorOf("10.5") == 1050; });

  // Display writes two decimals even for whole amounts, puts the minus before the currency symbol,
  // and leaves the symbol out when the currency is empty.
  check("display thousands", [] { return Money{1361800, "USD"}.display() == "$13,618.00"; });
  check("display negative", [] { return Money{-123450, "USD"}.display() == "-$1,234.50"; });
  check("display no currency", [] { return Money{100000, ""}.display() == "1,000.00"; });
}

void engineChecks(Checks& check) {
  // The rows add up to 8,000 + 1,300 + 13,700 + 13,700 = 36,700, exactly the declared total. The
  // repeated row is therefore the only thing to report, and removing one copy leaves 23,000.
  const Ledger runway{"runway-model \u00B7 Jun burn",
                      {item("Salaries", "$8,000", "row 3"), item("AWS", "$1,300", "row 4"),
                       item("Contractor \u2014 Metro build", "$13,700", "row 6"),
                       item("Contractor \u2014 Metro build", "$13,700", "row 9")},
                      money("$36,700"),
                      "B10"};
  const auto r = CatchEngine::detect(runway);
  check("runway: exactly one catch", [&] { return r.size() == 1; });
  check("runway: it's a double-count", [&] { return r.at(0).kind == CatchKind::doubleCount; });
  check("runway: delta = $13,700", [&] { return r.at(0).delta.minor == 1370000; });
  check("runway: corrected total = $23,000", [&] { return r.at(0).corrected.minor == 2300000; });
  check("runway: points at both rows", [&] {
    return r.at(0).locators == std::vector<std::string>{"row 6", "row 9"};
  });
  const Ledger clean{"clean invoice",
                     {item("Design", "$2,000"), item("Build", "$3,500"), item("QA", "$500")},
                     money("$6,000"),
                     {}};
  check("clean: no catch", [&] { return CatchEngine::detect(clean).empty(); });
  // Equal amounts alone are not a duplicate. The labels differ here, and 500 + 500 agrees with the
  // declared total, so nothing may fire.
  const Ledger twoFives{
      "two $500s", {item("Hosting", "$500"), item("Domains", "$500")}, money("$1,000"), {}};
  check("distinct labels same amount: no double-count",
        [&] { return CatchEngine::detect(twoFives).empty(); });
  // The rows sum to 300 against a declared 350, so the delta is 50. A mismatch points at the
  // total's cell, while a double-count points at the repeated rows.
  const Ledger bad{"bad total", {item("A", "$100"), item("B", "$200")}, money("$350"), "C3"};
  const auto b = CatchEngine::detect(bad);
  check("mismatch: one catch", [&] { return b.size() == 1; });
  check("mismatch: kind", [&] { return b.at(0).kind == CatchKind::totalMismatch; });
  check("mismatch: delta = $50", [&] { return b.at(0).delta.minor == 5000; });
  check("mismatch: points at total cell",
        [&] { return b.at(0).locators == std::vector<std::string>{"C3"}; });
  // Three times 33.33 is 99.99, one cent short of the declared 100.00. A gap this small comes from
  // rounding and must not be reported as a mismatch.
  const Ledger rounding{"rounding",
                        {{"A", {3333, ""}, {}}, {"B", {3333, ""}, {}}, {"C", {3333, ""}, {}}},
                        Money{10000, ""},
                        {}};
  check("rounding: no false mismatch", [&] { return CatchEngine::detect(rounding).empty(); });
  // Without a declared total the correction starts from the computed sum: 900 + 900 - 900 = 900,
  // or 90000 in minor units.
  const Ledger noTotal{"no total", {item("Fee", "$900", "r1"), item("Fee", "$900", "r2")}, {}, {}};
  const auto n = CatchEngine::detect(noTotal);
  check("no-total: double-count still fires",
        [&] { return n.at(0).kind == CatchKind::doubleCount; });
  check("no-total: corrected from computed sum", [&] { return n.at(0).corrected.minor == 90000; });
  // The smaller duplicate comes first in the sheet, so the $5,000 one can lead only if the engine
  // sorts by delta. firstCatch relies on that order.
  const Ledger ranking{"ranking",
                       {item("Small dup", "$100"), item("Small dup", "$100"),
                        item("Big dup", "$5,000"), item("Big dup", "$5,000")},
                       {},
                       {}};
  check("ranking: biggest delta first",
        [&] { return CatchEngine::detect(ranking).at(0).delta.minor == 500000; });
  check("empty ledger: no catch", [] {
    return CatchEngine::detect(Ledger{"empty", {}, {}, {}}).empty();
  });
}

void assembleChecks(Checks& check) {
  // The draft still holds amounts as text. "n/a" and "22%" fail to parse, which leaves the Burn
  // row, and its $10,000 equals the declared total.
  const LedgerDraft model{
      "model",
      {{"Burn", "$10,000", "B2"}, {"Notes", "n/a", "B3"}, {"Growth", "22%", "B4"}},
      "$10,000",
      "B5"};
  const auto ledger = CatchParser::assemble(model);
  check("assemble: drops non-numeric rows", [&] { return ledger && ledger->items.size() == 1; });
  check("assemble: keeps declared total",
        [&] { return ledger && ledger->declaredTotal && ledger->declaredTotal->minor == 1000000; });
  // An em dash is a common filler for an empty cell. A draft whose only row has one gives no
  // ledger.
  check("assemble: empty rows \u2192 nil", [] {
    return !CatchParser::assemble({"x", {{"h", "\u2014", std::nullopt}}, {}, {}});
  });

  // One sheet with two separate problems: Hosting appears twice, and the rows sum to 450 + 1,200 +
  // 450 + 3,000 = 5,100 against a declared 6,000.
  const Ledger both{"both",
                    {item("Hosting", "$450", "r2"), item("SaaS", "$1,200", "r3"),
                     item("Hosting", "$450", "r4"), item("Travel", "$3,000", "r5")},
                    money("$6,000"),
                    "r6"};
  const auto all = CatchEngine::detect(both);
  check("both: two catches fire", [&] { return all.size() == 2; });
  // The correction is 5,100 - 450 = 4,650, taken from the rows. Starting from the declared 6,000,
  // which is itself in doubt, would give 5,550.
  check("both: dupe corrects from row sum ($4,650)",
        [&] { return firstOfKind(all, CatchKind::doubleCount).value().corrected.minor == 465000; });
  check("both: mismatch off by $900",
        [&] { return firstOfKind(all, CatchKind::totalMismatch).value().delta.minor == 90000; });
}

void csvChecks(Checks& check) {
  // The blank line separates the two ledgers. In the first, 8,000 + 13,700 + 13,700 = 35,400
  // matches its TOTAL, so only the repeated Contractor row can fire; in the second, 100 + 200 =
  // 300 leaves nothing to report.
  const auto ledgers = LedgerCSV::parse(
      "#title: Jun burn\nSalaries,\"$8,000\",row 3\nContractor,\"$13,700\",row 6\n"
      "Contractor,\"$13,700\",row 9\nTOTAL,\"$35,400\",B10\n\n#title: Clean\nA,$100\nB,$200\n"
      "TOTAL,$300");
  check("csv: two ledgers", [&] { return ledgers.size() == 2; });
  check("csv: title parsed", [&] { return ledgers.at(0).title == "Jun burn"; });
  check("csv: quoted amount with comma",
        [&] { return ledgers.at(0).items.at(0).amount.minor == 800000; });
  check("csv: TOTAL row \u2192 declared",
        [&] { return ledgers.at(0).declaredTotal.value().minor == 3540000; });
  // The third column, when filled, becomes the locator. Item 1 is the first Contractor row, hence
  // "row 6".
  check("csv: auto locator from column",
        [&] { return ledgers.at(0).items.at(1).locator == "row 6"; });
  check("csv: catch fires on loaded sheet",
        [&] { return CatchEngine::detect(ledgers.at(0)).at(0).kind == CatchKind::doubleCount; });
  check("csv: clean ledger stays silent",
        [&] { return CatchEngine::detect(ledgers.at(1)).empty(); });
}

void scanChecks(Checks& check) {
  // The same string is used for two lines, so both label and amount repeat exactly. A scanner that
  // dropped repeated lines would hide the very error the engine looks for.
  const std::string contractor = "Contractor \u2014 Metro build  $13,700";
  // The first line carries no amount and must not become a row, and the Total line goes to the
  // declared total, which leaves four rows out of six lines.
  const auto inlineDraft =
      SheetScan::scan({"runway-model \u2014 June", "Salaries  $8,000", "AWS  $1,300", contractor,
                       contractor, "Total  $36,700"},
                      "runway");
  const auto inlineLedger = CatchParser::assemble(inlineDraft);
  check("scan inline: 4 rows kept", [&] { return inlineLedger.value().items.size() == 4; });
  check("scan inline: duplicate row PRESERVED (no de-dupe)", [&] {
    const auto& items = inlineLedger.value().items;
    return std::count_if(items.begin(), items.end(), [](const LineItem& i) {
             return text::contains(i.label, "Contract");
           }) == 2;
  });
  check("scan inline: total row captured",
        [&] { return inlineLedger.value().declaredTotal.value().minor == 3670000; });
  check("scan inline: label keeps em-dash text",
        [&] { return inlineLedger.value().items.at(0).label == "Salaries"; });
  check("scan inline: catch = double-count $13,700",
        [&] { return firstCatch(inlineLedger).value().delta.minor == 1370000; });

  // Labels and amounts sit on alternate lines, so the scanner has to join each label with the
  // amount after it, the total included. The rows sum to 2,000 + 5,500 + 1,000 = 8,500, which is
  // 500 short of the declared 9,000.
  const auto split = CatchParser::assemble(
      SheetScan::scan({"Design", "$2,000", "Dev", "$5,500", "Hosting", "$1,000", "Total", "$9,000"},
                      "split sheet"));
  check("scan split: 3 rows paired", [&] { return split.value().items.size() == 3; });
  check("scan split: label paired with next-line amount",
        [&] { return split.value().items.at(0).label == "Design"; });
  check("scan split: total paired across lines",
        [&] { return split.value().declaredTotal.value().minor == 900000; });
  check("scan split: catch = total off by $500",
        [&] { return firstCatch(split).value().delta.minor == 50000; });

  // 40,000 + 60,000 matches the total, and the MX$ prefix must parse the same way in rows and
  // total for the sheet to stay silent.
  const auto invoice = CatchParser::assemble(SheetScan::scan(
      {"Milestone 1  MX$40,000", "Milestone 2  MX$60,000", "Total  MX$100,000"}, "invoice"));
  check("scan clean: no false catch", [&] { return !firstCatch(invoice); });

  // The first sentence starts with "Total" and contains an amount, yet is not a total row. The
  // year, the percentage and the head count must not be taken for amounts either.
  const auto prose =
      SheetScan::scan({"Total revenue grew to $5M in 2024",
                       "Our runway extended by 22% this quarter", "We hired 15 people"},
                      "blog post");
  check("scan prose: no declared total from a sentence", [&] { return !prose.declared_total; });
  // One stray row is tolerated here; two or more fail the check.
  check("scan prose: no spurious rows (year/percent/qty ignored)", [&] {
    const auto ledger = CatchParser::assemble(prose);
    return !ledger || ledger->items.size() < 2;
  });

  // Single spaces separate the columns, so the amount itself has to mark where the label ends, and
  // the "row 3" or "B10" after it must not be read as part of the amount.
  const auto grid = CatchParser::assemble(
      SheetScan::scan({"Salaries $8,000.00 row 3", "Contractor $13,700.00 row 6",
                       "Contractor $13,700.00 row 9", "Total $36,700.00 B10"},
                      "3-col grid"));
  check("scan 3-col: label is first column only",
        [&] { return grid.value().items.at(0).label == "Salaries"; });
  check("scan 3-col: amount read from the middle",
        [&] { return grid.value().items.at(0).amount.minor == 800000; });
  check("scan 3-col: trailing locator ignored, total captured",
        [&] { return grid.value().declaredTotal.value().minor == 3670000; });
  // The rows sum to 35,400, so the declared 36,700 is also off by 1,300. The double-count still
  // comes first because its delta of 13,700 is larger.
  check("scan 3-col: duplicate survives \u2192 double-count fires",
        [&] { return firstCatch(grid).value().delta.minor == 1370000; });
  // An amount with no label in front of it gives no row.
  check("scan naked amount: dropped",
        [] { return SheetScan::scan(std::vector<std::string>{"$999"}, "x").rows.empty(); });
}

void gridChecks(Checks& check) {
  // All labels are listed before all amounts, so list order cannot pair them; only the coordinates
  // can. Words that share a vertical position form a row, the larger value comes first, and the
  // label at 0.1 goes left of the amount at 0.5.
  const std::vector<OCRWord> words = {
      {"Salaries", 0.1, 0.9, 0.02},         {"Contractor", 0.1, 0.85, 0.02},
      {"Contractor", 0.1, 0.8, 0.02},       {"Total", 0.1, 0.75, 0.02},
      {"$8,000.00 row 3", 0.5, 0.9, 0.02},  {"$13,700.00 row 6", 0.5, 0.85, 0.02},
      {"$13,700.00 row 9", 0.5, 0.8, 0.02}, {"$35,400.00 B10", 0.5, 0.75, 0.02},
  };
  // The last argument is put between joined words. Two spaces give the scanner the same column gap
  // as typed text, as the first expected row shows.
  const auto rows = GridReconstruct::rows(words, 0.6, "  ");
  check("grid: 4 rows reconstructed", [&] { return rows.size() == 4; });
  check("grid: row pairs label+amount by geometry",
        [&] { return rows.at(0) == "Salaries  $8,000.00 row 3"; });
  check("grid: total row reassembled", [&] { return rows.back() == "Total  $35,400.00 B10"; });
  // The rebuilt text goes straight into the scanner, which tests that the two stages agree on the
  // line format. The rows sum to the declared 35,400, so the double-count is the only problem in
  // the sheet.
  const auto ledger = CatchParser::assemble(SheetScan::scan(rows, "reconstructed"));
  check("grid\u2192scan: 3 line items", [&] { return ledger.value().items.size() == 3; });
  check("grid\u2192scan: total captured",
        [&] { return ledger.value().declaredTotal.value().minor == 3540000; });
  check("grid\u2192scan: double-count caught ($13,700)", [&] {
    return firstOfKind(CatchEngine::detect(*ledger), CatchKind::doubleCount).value().delta.minor ==
           1370000;
  });
}

void sectionChecks(Checks& check) {
  // Three sheets in one run of lines, with no blank line between them. Each TOTAL must close its
  // block; otherwise rows of one case would be added up against the total of another.
  const auto sections = SheetScan::sections(
      {"# title: CASE 1 \u2014 clean", "Salaries  $8,000.00 row 3", "AWS  $1,300.00 row 4",
       "Contractor  $13,700.00 row 6", "TOTAL  $23,000.00 B10",
       "# title: CASE 2 \u2014 double-count", "Salaries  $8,000.00 row 3",
       "Contractor - Metro build  $13,700.00 row 6", "Contractor - Metro build  $13,700.00 row 9",
       "TOTAL  $35,400.00 B10", "# title: CASE 3 \u2014 bad total", "Design  $2,000.00 row 2",
       "Dev  $5,500.00 row 3", "Hosting  $1,000.00 row 4", "TOTAL  $9,000.00 B5"},
      "fixture");
  const auto all = catchesOf(sections);
  check("sections: 3 blocks cut at each total", [&] { return sections.size() == 3; });
  check("sections: comment rows skipped (block 1 has 3 rows)",
        [&] { return sections.at(0).rows.size() == 3; });
  // A draft keeps the total as the text that was read, cents included, so this compares strings
  // and not minor units.
  check("sections: each block keeps its OWN total",
        [&] { return sections.at(1).declared_total == "$35,400.00"; });
  check("sections: case-1 block stays silent (no false catch)",
        [&] { return catchesOf({sections.at(0)}).empty(); });
  check("sections: case-2 double-count surfaces ($13,700)",
        [&] { return hasCatch(all, CatchKind::doubleCount, 1370000); });
  check("sections: case-3 total-mismatch surfaces ($500)",
        [&] { return hasCatch(all, CatchKind::totalMismatch, 50000); });
  // The limit is $100,000. The largest real delta in these blocks is $13,700, so a catch above the
  // limit would mean that rows or totals of different blocks were mixed.
  check("sections: NO bogus mega-total catch (the $588k bug is gone)",
        [&] { return noneAbove(all, 10000000); });

  // The structured cells below carry amounts in this notation, so these must hold for that group
  // to work: 1.37E+4 is 13,700, or 1370000 in minor units.
  check("parse sci 1.37E+4 = 13,700", [] { return minorOf("1.37E+4") == 1370000; });
  check("parse sci 2.3E+4 = 23,000", [] { return minorOf("2.3E+4") == 2300000; });
  check("parse sci lowercase 3.67e+4", [] { return minorOf("3.67e+4") == 3670000; });
  check("parse plain double 8000.0", [] { return minorOf("8000.0") == 800000; });
}

void structuredChecks(Checks& check) {
  // Text found in place of an empty cell. A row made up only of these counts as blank.
  const std::string mv = "missing value";
  const std::string cm = "Contractor \u2014 Metro build";
  // The same three cases as cells instead of lines. The comment rows contain amount-like text in
  // their side cells, such as "double-counts $13" and "off by $500)", which must not turn into
  // line items.
  const std::vector<std::vector<std::string>> cells = {
      {"# \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500", mv, mv},
      {"# title: CASE 1 \u2014 clean budget", "nothing wrong)", mv},
      {"Salaries", "8000.0", "row 3"},
      {"AWS", "1300.0", "row 4"},
      {"Contractor", "1.37E+4", "row 6"},
      {"TOTAL", "2.3E+4", "B10"},
      {mv, mv, mv},
      {"# title: CASE 2 \u2014 double-count", "\"Contractor\" 2x", "double-counts $13"},
      {"Salaries", "8000.0", "row 3"},
      {"AWS", "1300.0", "row 4"},
      {cm, "1.37E+4", "row 6"},
      {cm, "1.37E+4", "row 9"},
      {"TOTAL", "3.67E+4", "B10"},
      {mv, mv, mv},
      {"# title: CASE 3 \u2014 total doesn't add up", "off by $500)", mv},
      {"Design", "2000.0", "row 2"},
      {"Dev", "5500.0", "row 3"},
      {"Hosting", "1000.0", "row 4"},
      {"TOTAL", "9000.0", "B5"},
  };
  const auto sections = SheetScan::sectionsStructured(cells, "catch-cases");
  const auto all = catchesOf(sections);
  check("structured: 3 sections (blank-row split)", [&] { return sections.size() == 3; });
  // 8,000 + 1,300 + 13,700 = 23,000, the declared total, so this section has three items and no
  // catch.
  check("structured: case-1 clean \u2192 3 items, total 23000", [&] {
    const auto ledger = CatchParser::assemble(sections.at(0));
    return sections.at(0).rows.size() == 3 && ledger &&
           ledger->declaredTotal.value().minor == 2300000;
  });
  check("structured: case-1 stays silent", [&] { return catchesOf({sections.at(0)}).empty(); });
  check("structured: case-2 double-count $13,700 surfaces",
        [&] { return hasCatch(all, CatchKind::doubleCount, 1370000); });
  check("structured: case-3 total-mismatch $500 surfaces",
        [&] { return hasCatch(all, CatchKind::totalMismatch, 50000); });
  // A tighter limit of $50,000, still well above the genuine $13,700 and $500.
  check("structured: NO bogus mega-catch", [&] { return noneAbove(all, 5000000); });
  check("structured: comment cells never become rows", [&] {
    for (const auto& s : sections)
      for (const auto& row : s.rows)
        if (row.label.starts_with("#")) return false;
    return true;
  });

  // Tabs separate the columns here. As above, the declared total is also off by 1,300, and the
  // larger double-count has to come first.
  const auto tsv = SheetScan::sections({"Salaries\t$8,000\trow 3", "Contractor\t$13,700\trow 6",
                                        "Contractor\t$13,700\trow 9", "Total\t$36,700\tB10"},
                                       "selection");
  check("selection/TSV: one section, clean labels",
        [&] { return tsv.size() == 1 && tsv.at(0).rows.at(0).label == "Salaries"; });
  check("selection/TSV: tab columns parsed, double-count fires", [&] {
    return firstCatch(CatchParser::assemble(tsv.at(0))).value().delta.minor == 1370000;
  });
  // With a single sheet, cutting at totals must not leave an extra, empty section behind the Total
  // line.
  const auto single = SheetScan::sections(
      {"Salaries  $8,000", "Contractor  $13,700", "Contractor  $13,700", "Total  $36,700"},
      "clean-demo");
  check("sections: single block \u2192 one section", [&] { return single.size() == 1; });
  check("sections: single block double-count fires", [&] {
    return firstCatch(CatchParser::assemble(single.at(0))).value().delta.minor == 1370000;
  });

  // The two rows lie 0.1 apart with a height of 0.02, so they must not be merged into one line.
  check("grid: distinct rows stay distinct", [] {
    return GridReconstruct::rows({{"A  $100", 0.1, 0.9, 0.02}, {"B  $200", 0.1, 0.8, 0.02}}, 0.6,
                                 "  ")
               .size() == 2;
  });
  check("grid: empty in \u2192 empty out",
        [] { return GridReconstruct::rows({}, 0.6, "  ").empty(); });
}

// The scanner's test for what looks like money is stricter than Money::parse: "1234" parses, but a
// bare whole number such as "2024" or "15" is no signal. A currency sign, a comma, a decimal point
// or a k suffix makes it one, and the text comes back unchanged.
void signalChecks(Checks& check) {
  check("signal: $ is money", [] { return SheetScan::signalAmount("$500") == "$500"; });
  check("signal: comma is money", [] { return SheetScan::signalAmount("13,700") == "13,700"; });
  check("signal: decimal is money", [] { return SheetScan::signalAmount("10.50") == "10.50"; });
  check("signal: k-suffix is money", [] { return SheetScan::signalAmount("18k") == "18k"; });
  check("signal: bare year is NOT money", [] { return !SheetScan::signalAmount("2024"); });
  check("signal: bare quantity is NOT money", [] { return !SheetScan::signalAmount("15"); });
  check("signal: percent is NOT money", [] { return !SheetScan::signalAmount("22%"); });

  // The last argument seeds the random part of the delays. A fixed seed makes the sequence
  // repeatable, so the checks can compare whole sequences without waiting for a delay.
  const auto delays = Backoff::delays(3, 1.0, 42);
  check("backoff: delays count matches attempts", [&] { return delays.size() == 3; });
  check("backoff: delays are strictly monotonically increasing", [&] {
    for (std::size_t i = 1; i < delays.size(); ++i)
      if (!(delays[i] > delays[i - 1])) return false;
    return true;
  });
  check("backoff: same seed \u2192 same sequence (deterministic)",
        [&] { return Backoff::delays(3, 1.0, 42) == delays; });
  check("backoff: different seed \u2192 different sequence",
        [&] { return Backoff::delays(3, 1.0, 99) != delays; });
}

// Uses two files, so the calls recorded for the counting checks cannot affect the pruning checks.
void meterChecks(Checks& check, const fs::path& folder) {
  const std::string pid = std::to_string(::getpid());
  const fs::path first = folder / ("lumo-test-meter-" + pid + ".json");
  const fs::path second = folder / ("lumo-test-meter-prune-" + pid + ".json");
  // The day is passed in as text, so the results do not depend on the clock.
  const std::string day = "2026-07-02";
  {
    // This meter goes out of scope before the reload check, which opens a new one on the same
    // file. The count of 3 must then come from disk.
    CallMeter meter(first);
    for (int i = 0; i < 3; ++i) meter.record(day, 1);
    check("meter: record 3 \u2192 todayCount 3", [&] { return meter.todayCount(day) == 3; });
    check("meter: 3 calls is under cap (400)", [&] { return !meter.overCap(day); });
  }
  check("meter: persists across reload", [&] { return CallMeter(first).todayCount(day) == 3; });

  // Written by hand to get a history of eight days, 25 June to 2 July, with one call each.
  // Recording on 2 July keeps the seven latest days, so the 25th goes and the 26th stays.
  Json week = Json::object();
  for (int d = 25; d <= 30; ++d) week["2026-06-" + std::to_string(d)] = 1;
  week["2026-07-01"] = 1;
  week["2026-07-02"] = 1;
  // If the file can't be written, both pruning checks fail through this flag. They are not
  // skipped, so the total number of checks stays the same.
  bool written = true;
  try {
    writeFileAtomically(second, week.dump());
  } catch (const std::exception&) {
    written = false;
  }
  if (written) CallMeter(second).record(day, 1);
  check("meter: 8-day-old key pruned after record",
        [&] { return written && CallMeter(second).todayCount("2026-06-25") == 0; });
  check("meter: recent days survive prune",
        [&] { return written && CallMeter(second).todayCount("2026-06-26") == 1; });
}

// These rules decide whether a fix may touch a row or document. Labels must be equal after case
// and blanks are evened out; containing one another is not enough, since a fix meant for "AWS"
// could then land on "AWS backup".
void safetyChecks(Checks& check) {
  using namespace CatchFixSafety;
  check("label: exact match", [] { return labelMatches("AWS", "AWS"); });
  check("label: case-insensitive", [] { return labelMatches("aws", "AWS"); });
  check("label: whitespace-tolerant", [] { return labelMatches("  AWS  ", "AWS"); });
  check("label: collapses inner whitespace",
        [] { return labelMatches("Contractor   \u2014  Metro", "Contractor \u2014 Metro"); });
  check("label: substring is REJECTED (AWS \u2260 AWS backup)",
        [] { return !labelMatches("AWS", "AWS backup"); });
  check("label: prefix is REJECTED",
        [] { return !labelMatches("Contractor", "Contractor \u2014 Metro build"); });
  check("label: empty \u2260 nonempty", [] { return !labelMatches("", "AWS"); });
  check("title: exact match", [] { return titleMatches("runway-model", "runway-model"); });
  check("title: case-insensitive", [] { return titleMatches("Runway-Model", "runway-model"); });
  // A file extension may be missing on either side, because the same document can be named with or
  // without it. What remains must still be equal, so a shared extension does not help two
  // different names.
  check("title: extension-tolerant (expected has ext)",
        [] { return titleMatches("runway-model.numbers", "runway-model"); });
  check("title: extension-tolerant (actual has ext)",
        [] { return titleMatches("runway-model", "runway-model.numbers"); });
  check("title: xlsx extension tolerated", [] { return titleMatches("budget.xlsx", "budget"); });
  check("title: DIFFERENT document is REJECTED",
        [] { return !titleMatches("runway-model", "payroll-2026"); });
  check("title: different base, same ext is REJECTED",
        [] { return !titleMatches("runway.numbers", "payroll.numbers"); });
  // An unknown name on either side counts as no match, so a missing title blocks the edit.
  check("title: empty actual is REJECTED (no doc name \u2192 no edit)",
        [] { return !titleMatches("runway-model", ""); });
  check("title: empty expected is REJECTED", [] { return !titleMatches("", "runway-model"); });
}

}  // namespace

CatchSelftest::Result CatchSelftest::run(bool verbose) {
  Checks check(verbose);
  // A private folder, never a guessable name in the shared temporary directory.
  std::string pattern = (fs::temp_directory_path() / "lumo-catch-selftest-XXXXXX").string();
  // mkdtemp replaces the X characters inside the string itself, so pattern must be writable and is
  // read only after this call. On failure the meter group gets a path that is not expected to
  // exist, and the other groups run as usual.
  const bool haveFolder = ::mkdtemp(pattern.data()) != nullptr;
  const fs::path folder = haveFolder ? fs::path(pattern) : fs::path("/nonexistent/lumo-meter");

  moneyChecks(check);
  engineChecks(check);
  assembleChecks(check);
  csvChecks(check);
  scanChecks(check);
  gridChecks(check);
  sectionChecks(check);
  structuredChecks(check);
  signalChecks(check);
  meterChecks(check, folder);
  safetyChecks(check);

  if (haveFolder) {
    // The error_code overload keeps a failed cleanup from throwing, so the result is still
    // returned.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return check.result();
}

}  // namespace lumo
