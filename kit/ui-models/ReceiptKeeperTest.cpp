/*
 * Walks one ReceiptKeeper through a scripted series of changes and compares its receipt after each
 * with one that LedgerCards::payload computes afresh. The cases run in order over one workspace,
 * request and keeper, so each starts from what the earlier ones left behind and cannot be moved
 * alone. Each step first asks kept, which gives nothing when a read is due, and calls read only
 * then. Besides the receipt, the loop checks the number of reads, the files decoded and, for
 * appended verdicts, the ledger bytes decoded.
 */
#include "kit/ui-models/ReceiptKeeper.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "kit/ui-models/LedgerCards.hpp"
#include "kit/ui-models/test/ReceiptWorkspace.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void appendLine(const fs::path& file, const std::string& line) {
  std::ofstream(file, std::ios::app) << line << "\n";
}

// After each change the receipt the keeper gives equals a whole read's; a change it reads
// makes one read, and the receipt at rest (also later, before the next record) reads nothing.
TEST(ReceiptKeeper, KeepsTheReceiptUntilWhatItReadsChanges) {
  test::ReceiptWorkspace files({{"acme", "Acme"}, {"umlaut", "Ünïcode Büro"}});
  const auto& dir = files.dir;
  const auto& workspace = files.workspace;
  const auto& insertLog = files.insertLog;
  const auto& verdicts = files.verdicts;
  auto& usage = files.usage;
  ReceiptRequest request{
      workspace, {}, "2026-07-17T00:00:00Z", "2026-07-17T18:00:00Z", "What moved today"};

  struct Case {
    std::string name;
    std::function<void()> change;
    bool reads;                               // the change is one the receipt must read again for
    std::multiset<std::string> decodes = {};  // only the files that changed
    bool appends = false;  // verdicts appended: only their bytes of the ledger decoded
  };
  const std::string log = "agent/insert-log.tsv",
                    events = usage.url().lexically_relative(dir.path()).string(),
                    ledger = "agent/commitment-resolutions.json", acme = "spaces/acme/SPACE.md",
                    newco = "spaces/newco/SPACE.md", umlaut = "spaces/umlaut/SPACE.md";
  const std::vector<Case> cases = {
      {"the first receipt", [] {}, true, {log, events, ledger}},
      {"at rest", [] {}, false},
      {"a verdict today",
       [&] {
         verdicts.resolve("acme", "renew | domain", CommitmentResolution::Status::done,
                          std::nullopt, "2026-07-17T10:00:00Z");
       },
       true,
       {ledger, acme}},
      {"a dismissal in another script",
       [&] {
         // Decodes only the ledger: a dismissed verdict is not shown, so umlaut's header stays
         // unread until a reply to that space enters the window.
         verdicts.resolve("umlaut", "Angebot prüfen \u2014 日本",
                          CommitmentResolution::Status::dismissed, std::nullopt,
                          "2026-07-17T11:00:00Z");
       },
       true,
       {ledger},
       true},
      {"a snooze",
       [&] {
         verdicts.resolve("acme", "call back", CommitmentResolution::Status::snoozed, "2026-07-18",
                          "2026-07-17T11:30:00Z");
       },
       true,
       {ledger},
       true},
      {"a surfaced moment",
       [&] {
         usage.recordEvent("hero_moment", "acme", "acme|send deck", 3, std::nullopt,
                           *parseIso("2026-07-17T09:00:00Z"));
       },
       true,
       {events}},
      {"a reply typed",
       [&] { appendLine(insertLog, "2026-07-17T12:00:00Z\tacme\tmousepad\tcloud\t42"); },
       true,
       {log}},
      {"a broken line in the insert log",
       [&] { appendLine(insertLog, "not\ta row"); },
       true,
       {log}},
      {"a header renamed",
       [&] { std::ofstream(workspace.spaceDir("acme") / "SPACE.md") << "# Acme Holdings\n"; },
       true,
       {acme}},
      {"a verdict for a space with no header yet",
       [&] {
         // The missing SPACE.md still counts among the decoded files, and the keeper must notice
         // when it appears: the next case writes it and expects a read that decodes that file
         // alone.
         verdicts.resolve("newco", "sign lease", CommitmentResolution::Status::done, std::nullopt,
                          "2026-07-17T13:00:00Z");
       },
       true,
       {ledger, newco},
       true},
      {"that space's header written",
       [&] { workspace.ensureSpace("newco", "New Co", "client", CloudPolicy::redacted); },
       true,
       {newco}},
      {"a reply drafted", [&] { request.readyDrafts["acme"] = "Hi Ana"; }, true},
      {"the clock moves on before the next record",
       [&] {
         // Stamped 20:00 while the window ends at 18:00. The ledger's change costs a read at once;
         // after that an end of 19:00 passes no record and keeps the receipt, while 21:00 passes
         // this one and reads again, decoding no file.
         verdicts.resolve("acme", "later today", CommitmentResolution::Status::done, std::nullopt,
                          "2026-07-17T20:00:00Z");
       },
       true,
       {ledger},
       true},
      {"still before it", [&] { request.until = "2026-07-17T19:00:00Z"; }, false},
      {"past it", [&] { request.until = "2026-07-17T21:00:00Z"; }, true},
      // A reply in the window's last second is not shown yet: its space's header is read
      // when the window first shows it, once.
      {"a reply at the window's end, to a space not shown",
       [&] { appendLine(insertLog, "2026-07-17T21:00:00Z\tumlaut\tmousepad\tcloud\t42"); },
       true,
       {log}},
      {"the window past it", [&] { request.until = "2026-07-17T21:00:01Z"; }, true, {umlaut}},
      {"later still", [&] { request.until = "2026-07-17T21:00:02Z"; }, false},
      {"an undo",
       [&] { verdicts.undoLast(Resolutions::key("acme", "later today")); },
       true,
       {ledger}},
      {"the insert log removed", [&] { fs::remove(insertLog); }, true, {log}},
      {"a record from yesterday",
       [&] {
         // Lies before the window's start, so the receipt does not show it, but the changed ledger
         // still has to be read. The later case that moves the start back a day brings it in.
         verdicts.resolve("acme", "old", CommitmentResolution::Status::done, std::nullopt,
                          "2026-07-16T10:00:00Z");
       },
       true,
       {ledger},
       true},
      {"a verdict by another process",
       [&] {
         // The forked child writes through its own copy of the ledger object, so nothing in this
         // process's memory tells the keeper of the verdict; it can learn of it from the file
         // alone.
         const pid_t child = ::fork();
         // _exit ends the child inside this branch: it must not return into the case loop, nor run
         // the exit handlers it inherited from the test process.
         if (child == 0) {
           verdicts.resolve("acme", "send deck", CommitmentResolution::Status::done, std::nullopt,
                            "2026-07-17T14:00:00Z");
           ::_exit(0);
         }
         // Starts at -1 so that a failed fork or waitpid, which leaves status untouched, fails the
         // check as well.
         int status = -1;
         ::waitpid(child, &status, 0);
         EXPECT_EQ(status, 0);
       },
       true,
       {ledger},
       true},
      {"a verdict being appended (its record cut)",
       [&] {
         const auto bytes = slurp(verdicts.url());
         // Opening with in and out keeps the file's content, and the seek lands on the closing
         // "\n]", 2 bytes before the end. A new record is written over it and stops inside its
         // key, so the ledger is no complete JSON array: the step expects a read, yet no decoded
         // file.
         std::ofstream(verdicts.url(), std::ios::in | std::ios::out | std::ios::binary)
                 .seekp(static_cast<std::streamoff>(bytes.size() - 2))
             << ",\n  {\n    \"at\": \"2026-07-17T15:00:00Z\",\n    \"key\": \"acme|wrap";
       },
       true},
      {"the verdict's append finished",
       [&] {
         // Completes the key to "acme|wrap up" and closes the array, after which the ledger is
         // expected to decode again.
         std::ofstream(verdicts.url(), std::ios::app | std::ios::binary)
             << " up\",\n    \"status\": \"done\"\n  }\n]";
       },
       true,
       {ledger}},
      {"another evening's window",
       [&] { request.since = "2026-07-16T00:00:00Z"; },
       true,
       {log, events, ledger, acme, newco}},
      {"at rest again", [] {}, false},
  };

  ReceiptKeeper keeper;
  const auto ledgerSize = [&] {
    std::error_code ec;
    const auto size = fs::file_size(verdicts.url(), ec);
    return ec ? 0 : size;
  };
  for (const auto& c : cases) {
    const auto sizeBefore = ledgerSize();
    const auto followedBefore = ResolutionLedger::followedBytes();
    c.change();
    const auto whole = LedgerCards::payload(workspace, request.readyDrafts, request.since,
                                            request.until, request.headline);
    const int before = keeper.reads();
    const auto kept = keeper.kept(request);
    EXPECT_EQ(!kept, c.reads) << c.name;
    if (kept) {
      EXPECT_EQ(*kept, whole) << c.name;
    } else {
      EXPECT_EQ(keeper.read(request), whole) << c.name;
    }
    EXPECT_EQ(keeper.reads() - before, c.reads ? 1 : 0) << c.name;
    if (c.reads) {
      std::multiset<std::string> decoded;
      for (const auto& file : keeper.decodedLast())
        decoded.insert(file.lexically_relative(dir.path()).string());
      EXPECT_EQ(decoded, c.decodes) << c.name;
    }
    if (c.appends) {
      // The appended record and the array's new end ("\n]" replaced), nothing before.
      EXPECT_EQ(ResolutionLedger::followedBytes() - followedBefore, ledgerSize() - sizeBefore + 2)
          << c.name;
    }
    // Must stop the test on failure, as the next line dereferences the result. These further calls
    // to kept also have to leave the read count as it was.
    ASSERT_TRUE(keeper.kept(request)) << c.name;
    EXPECT_EQ(*keeper.kept(request), whole) << c.name;
    EXPECT_EQ(keeper.reads() - before, c.reads ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace lumo
