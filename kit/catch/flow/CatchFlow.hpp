#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/catch/LedgerDraft.hpp"
#include "kit/catch/SheetBridge.hpp"
#include "kit/catch/flow/CatchOutcome.hpp"
#include "kit/perception/ContextReader.hpp"

namespace lumo {

// One read-and-detect pass over the front application: the spreadsheet bridge where it
// reaches, recognised screen rows where it does not, every section through the engine,
// the biggest catch worded for the card. Blocking; the app runs it off the main thread.
class CatchFlow {
 public:
  struct Seams {
    std::shared_ptr<SheetBridge> bridge;
    // The focused window's title of a process; none when it has none.
    std::function<std::optional<std::string>(std::int32_t pid)> windowTitle;
    // Rows of text recognised in the focused window (the screen-reading gate decides);
    // none when nothing may or could be read.
    std::function<std::optional<std::vector<std::string>>(
        std::int32_t pid, const std::string& appID, const std::string& title, std::size_t cap)>
        screenRows;
    std::filesystem::path workspaceRoot;
    const Clock* clock = &SystemClock::shared();
  };

  explicit CatchFlow(Seams seams) : seams_(std::move(seams)) {}

  // With `writeDebug`, agent/catch-debug.txt is rewritten before the outcome is decided.
  CatchOutcome computeCatch(const FrontApplication& front, bool writeDebug) const;

  // The debug dump: sheet labels and amounts in plain text, so it is the operator's alone
  // (0600) and only written into an `agent` folder that already exists as a real folder.
  // Failures are ignored.
  static void dumpCatchDebug(const std::filesystem::path& workspaceRoot, TimePoint now,
                             const std::string& app, const std::string& title,
                             const std::string& source, bool structuredOK,
                             const std::vector<std::string>& ocrLines,
                             const std::vector<LedgerDraft>& sections);

  const Seams& seams() const { return seams_; }

 private:
  Seams seams_;
};

}  // namespace lumo
