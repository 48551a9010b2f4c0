/*
 * Reads the front application's sheet and reports a refusal, no table, a clean sheet or the catch
 * with the largest delta. Cells from the bridge come first, and screen text stands in when they
 * give too little. Both sources end as draft sections, which are assembled into ledgers and
 * searched for catches. The chosen catch is returned with its card text, its signature and the
 * data a later fix needs.
 */
#include "kit/catch/flow/CatchFlow.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "kit/base/Files.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/catch/CatchEngine.hpp"
#include "kit/catch/CatchParser.hpp"
#include "kit/catch/SheetScan.hpp"
#include "kit/catch/flow/CatchTexts.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCalcID = "libreoffice-calc";
constexpr std::size_t kScreenRowCap = 400;

// Counts line items only in sections that assemble, so a section that fails adds nothing.
std::int64_t itemCount(const std::vector<LedgerDraft>& sections) {
  std::int64_t count = 0;
  for (const auto& s : sections)
    if (const auto ledger = CatchParser::assemble(s))
      count += static_cast<std::int64_t>(ledger->items.size());
  return count;
}

// Writes the whole file as a private temporary beside it, then renames it over.
void writePrivately(const fs::path& target, const std::string& bytes) {
  // The temporary sits in the target's own directory because rename cannot cross file systems.
  const fs::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".tmp-" + newUuid());
  // O_EXCL refuses a name that already exists, and mode 0600 keeps the file to its owner.
  UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return;
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Syncing before the rename keeps the final name from pointing at data that has not reached the
  // disk. On failure the previous file stays and the temporary is removed.
  const bool complete = written == bytes.size() && ::fsync(fd.get()) == 0;
  fd.reset();
  if (!complete || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
}

}  // namespace

void CatchFlow::dumpCatchDebug(const fs::path& workspaceRoot, TimePoint now, const std::string& app,
                               const std::string& title, const std::string& source,
                               bool structuredOK, const std::vector<std::string>& ocrLines,
                               const std::vector<LedgerDraft>& sections) {
  const fs::path agent = workspaceRoot / "agent";
  std::error_code error;
  // symlink_status does not follow links, so a link named "agent" is not taken for the directory;
  // without a real directory nothing is written.
  if (!fs::is_directory(fs::symlink_status(agent, error))) return;
  std::string out = "=== lumo catch debug \u00B7 " + formatIso(now) + " ===\n";
  out += "app: " + app + "  |  window: " + title + "\n";
  out += "chosen: " + source + "  |  structured-capable: " + (structuredOK ? "true" : "false") +
         "  |  OCR lines: " + std::to_string(ocrLines.size()) + "\n\n";
  if (!ocrLines.empty()) {
    out += "--- OCR raw (first 120) ---\n";
    for (std::size_t i = 0; i < ocrLines.size() && i < 120; ++i) out += ocrLines[i] + "\n";
    out += "\n";
  }
  out += "--- parsed sections (" + std::to_string(sections.size()) + ") ---\n";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto& s = sections[i];
    out += "[section " + std::to_string(i + 1) + "]  total: " + s.declared_total.value_or("nil") +
           "\n";
    for (const auto& row : s.rows)
      out += "    [" + row.cell.value_or("?") + "] " + row.label + "  =  " + row.amount + "\n";
  }
  writePrivately(agent / "catch-debug.txt", out);
}

CatchOutcome CatchFlow::computeCatch(const FrontApplication& front, bool writeDebug) const {
  const std::string app = front.name.value_or("the sheet");
  std::string title = seams_.windowTitle ? seams_.windowTitle(front.pid).value_or(app) : app;
  if (title.empty()) title = app;

  std::vector<LedgerDraft> sections;
  std::string source = "none";
  bool refused = false;
  bool structuredCapable = false;
  if (front.bundleID && seams_.bridge && seams_.bridge->supports(*front.bundleID)) {
    structuredCapable = true;
    const auto read = seams_.bridge->read({*front.bundleID, front.pid});
    if (read.result.ok()) {
      if (!read.grid.title.empty()) title = read.grid.title;
      // The card names the rows as the sheet numbers them.
      sections = SheetScan::sectionsStructured(read.grid.cells, title, read.grid.originRow + 1);
      source = "structured";
    } else if (read.result.status == SheetBridgeResult::Status::notAuthorized) {
      // A refusal also rules out the screen reading below, and the debug text then reports the
      // source as not structured-capable.
      refused = true;
      structuredCapable = false;
    }
  }

  std::vector<std::string> ocrLines;
  // The screen is read only when the cells gave at most one item, and its sections replace theirs
  // only with two or more. One item from each source therefore leaves the structured sections in
  // place.
  if (!refused && itemCount(sections) <= 1 && seams_.screenRows) {
    ocrLines = seams_.screenRows(front.pid, front.bundleID.value_or(""), title, kScreenRowCap)
                   .value_or(std::vector<std::string>{});
    auto recognised = SheetScan::sections(ocrLines, title);
    if (itemCount(recognised) >= 2) {
      sections = std::move(recognised);
      source = "ocr";
    }
  }

  std::vector<Ledger> ledgers;
  for (const auto& s : sections)
    if (auto ledger = CatchParser::assemble(s)) ledgers.push_back(std::move(*ledger));

  // Written ahead of the returns below, so refused and tableless attempts are recorded too.
  if (writeDebug)
    dumpCatchDebug(seams_.workspaceRoot, seams_.clock->now(), app, title, source, structuredCapable,
                   ocrLines, sections);

  if (refused) return {CatchOutcome::NotAuthorized{app}};
  // A single ledger must hold two items: two ledgers of one item each still count as no table.
  if (std::none_of(ledgers.begin(), ledgers.end(),
                   [](const Ledger& l) { return l.items.size() >= 2; }))
    return {CatchOutcome::NoTable{}};

  std::int64_t rows = 0;
  std::vector<Catch> catches;
  for (const auto& ledger : ledgers) {
    rows += static_cast<std::int64_t>(ledger.items.size());
    for (auto& c : CatchEngine::detect(ledger)) catches.push_back(std::move(c));
  }
  // Largest delta first; the stable sort keeps equal deltas in the order they were detected.
  std::stable_sort(catches.begin(), catches.end(),
                   [](const Catch& a, const Catch& b) { return a.delta.minor > b.delta.minor; });
  if (catches.empty()) return {CatchOutcome::Clean{rows, app}};

  const Catch& chosen = catches.front();
  CatchFix fix;
  fix.bundleID = front.bundleID.value_or("");
  fix.appName = app;
  fix.documentTitle = title;
  if (!chosen.evidence.empty()) {
    fix.label = chosen.evidence.front().label;
    fix.amount = static_cast<double>(chosen.evidence.front().amount.minor) / 100.0;
  }
  fix.locators = chosen.locators;
  // Counts the sections as cut, including those that gave no ledger, because the surface rewrites
  // a total only on a sheet of one block.
  fix.sectionCount = static_cast<std::int64_t>(sections.size());
  // Both conditions are needed: another kind of catch, or another application, is still reported
  // but not marked for automatic fixing.
  fix.canAutoFix = chosen.kind == CatchKind::doubleCount && fix.bundleID == kCalcID;
  fix.pid = front.pid;
  return {CatchOutcome::Found{CatchTexts::cardText(chosen, title),
                              CatchTexts::signature(chosen, title), std::move(fix)}};
}

}  // namespace lumo
