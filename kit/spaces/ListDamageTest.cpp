// Issue 91: every list file the assistant keeps, damaged the ways files are damaged, then
// written once as the person's next action writes it. What was shown before and after, and
// what the person was told.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/test/TempFolder.hpp"
#include "kit/spaces/DismissStore.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

const std::string kToday = "2026-03-02";

// One list file through its own store: where it lies, how many records a person sees,
// and the ordinary write that adds one record with `text` in it.
struct Format {
  std::string name;
  std::function<fs::path(const Workspace&)> file;
  // Opens a new store for every call, so no store object carries records over from before the
  // damage.
  std::function<std::size_t(const Workspace&)> shown;
  std::function<void(const Workspace&, const std::string& text)> add;
};

// Gives each text its own source file. The text therefore occurs more than once in a record, and
// the damages below work on its first occurrence.
StoredCommitment commitment(const std::string& text) {
  StoredCommitment c;
  c.description = text;
  c.direction = "i_owe";
  c.sourceFile = "notes/" + text + ".md";
  return c;
}

// One row per list file. The test applies every damage to each row, so a new store needs only its
// path, its count and its ordinary write here.
std::vector<Format> formats() {
  return {
      {"commitments", [](const Workspace& w) { return w.spaceDir("acme") / "commitments.json"; },
       [](const Workspace& w) { return FileMemoryStore(w).commitments("acme").size(); },
       [](const Workspace& w, const std::string& t) {
         FileMemoryStore(w).addCommitments("acme", {commitment(t)});
       }},
      {"pending", [](const Workspace& w) { return w.spaceDir("acme") / "pending.json"; },
       [](const Workspace& w) {
         return PendingStore(w, std::make_shared<FileMemoryStore>(w)).list("acme").size();
       },
       [](const Workspace& w, const std::string& t) {
         PendingStore(w, std::make_shared<FileMemoryStore>(w)).stage("acme", {commitment(t)});
       }},
      {"snoozes", [](const Workspace& w) { return SnoozeLedger(w).url(); },
       [](const Workspace& w) { return SnoozeLedger(w).all().size(); },
       [](const Workspace& w, const std::string& t) { SnoozeLedger(w).snooze("acme", t, kToday); }},
      {"resolutions", [](const Workspace& w) { return ResolutionLedger(w).url(); },
       [](const Workspace& w) { return ResolutionLedger(w).all().size(); },
       [](const Workspace& w, const std::string& t) {
         ResolutionLedger(w).resolve("acme", t, CommitmentResolution::Status::done, std::nullopt,
                                     "2026-03-02T09:00:00Z");
       }},
      {"rejections", [](const Workspace& w) { return RejectionLedger(w).url(); },
       [](const Workspace& w) { return RejectionLedger(w).all().size(); },
       [](const Workspace& w, const std::string& t) {
         RejectionLedger(w).reject("acme", t, "2026-03-02T09:00:00Z");
       }},
      {"policy", [](const Workspace& w) { return PolicyLedger(w).url(); },
       [](const Workspace& w) { return PolicyLedger(w).all().size(); },
       [](const Workspace& w, const std::string& t) {
         PolicyLedger(w).never("acme", t, "2026-03-02T09:00:00Z");
       }},
      {"dismissed", [](const Workspace& w) { return DismissStore(w).url(); },
       [](const Workspace& w) { return DismissStore(w).load().size(); },
       [](const Workspace& w, const std::string& t) { DismissStore(w).add(t); }},
  };
}

std::string read(const fs::path& file) { return readFile(file).value_or("<unreadable>"); }

// Returns void because a fatal gtest assertion may only be used in such a function. A missing
// anchor fails the test and leaves the bytes as they were.
void insertAfter(std::string& bytes, std::string_view anchor, std::string_view what) {
  const auto at = bytes.find(anchor);
  ASSERT_NE(at, std::string::npos) << anchor;
  bytes.insert(at + anchor.size(), what);
}

// A damage done to the bytes the writer left, or to the file in their place.
struct Damage {
  // The test compares two of these names, "mode 000" and "stray brace after a record", to choose
  // how a case runs and what it expects; renaming one means changing it there too.
  std::string name;
  std::function<void(const fs::path&)> apply;
  // What the store must still show after the damage and before the next write.
  std::size_t before;  // of 3 records
  bool unreadable = false;
};

void editBytes(const fs::path& file, const std::function<void(std::string&)>& edit) {
  std::string bytes = read(file);
  edit(bytes);
  writeFileAtomically(file, bytes);
}

std::vector<Damage> damages() {
  return {
      {"cut in the last record",
       [](const fs::path& f) {
         // The file ends right after "cha", inside the record added last, so the two before it are
         // whole.
         editBytes(f, [](std::string& b) { b.resize(b.find("charlie") + 3); });
       },
       2},
      {"raw quote typed into a record",
       [](const fs::path& f) { editBytes(f, [](std::string& b) { insertAfter(b, "bra", "\""); }); },
       2},
      {"stray brace after a record",
       [](const fs::path& f) {
         editBytes(f, [](std::string& b) {
           // Right after the first record: its closing brace, or a token's closing quote.
           if (b.find("\n  {") != std::string::npos) {
             // Relies on the two-space indent of the written JSON: a brace at that depth closes a
             // record, while nested ones lie deeper.
             insertAfter(b, "\n  }", "}");
           } else {
             insertAfter(b, "\"alpha\"", "}");
           }
         });
       },
       3},
      {"bad byte in a record",
       [](const fs::path& f) {
         // Replaces the 'a' of "bravo". In UTF-8, E9 opens a three-byte sequence, and the 'v'
         // after it cannot continue one.
         editBytes(f, [](std::string& b) { b.replace(b.find("bravo") + 2, 1, "\xE9"); });
       },
       2},
      {"a record's text typed as a number",
       [](const fs::path& f) {
         editBytes(f, [](std::string& b) {
           const std::size_t at = b.find("bravo");
           // Finds the quotes around the whole string, even when "bravo" is only part of it, so
           // the 7 replaces a complete value. The file stays valid JSON and only the type is
           // wrong.
           const std::size_t open = b.rfind('"', at), close = b.find('"', at);
           b.replace(open, close + 1 - open, "7");
         });
       },
       2},
      {"byte-order mark",
       [](const fs::path& f) { editBytes(f, [](std::string& b) { b.insert(0, "\xEF\xBB\xBF"); }); },
       3},
      {"CRLF line ends",
       [](const fs::path& f) {
         editBytes(f, [](std::string& b) {
           std::string out;
           // A carriage return is ordinary whitespace between JSON values, so no record is lost.
           for (const char c : b) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
           b = out;
         });
       },
       3},
      {"mode 000", [](const fs::path& f) { ASSERT_EQ(::chmod(f.c_str(), 0), 0); }, 0, true},
      {"FIFO in its place",
       [](const fs::path& f) {
         // mkfifo fails when the path already exists, so the list has to go first.
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       },
       0, true},
      {"dangling link in its place",
       [](const fs::path& f) {
         // The target is never created: the link itself exists, but opening it finds nothing.
         fs::remove(f);
         fs::create_symlink(f.parent_path() / "gone.json", f);
       },
       0, true},
  };
}

struct Outcome {
  std::size_t before = 0, after = 0;
  bool toldOfCopy = false;  // a notice names the set-aside copy, which holds the old bytes
  bool toldUnreadable = false;
  bool leftAlone = false;  // the unreadable file is still there as it was
};

Outcome run(const Format& format, const Damage& damage, const Workspace& w) {
  Outcome out;
  // Goes through the store's own write, so the damage hits bytes in the real layout. "charlie"
  // must come last and "bravo" in the middle, as the damages look for them by name.
  for (const char* text : {"alpha", "bravo", "charlie"}) format.add(w, text);
  const fs::path file = format.file(w);
  EXPECT_EQ(format.shown(w), 3u) << format.name;
  damage.apply(file);
  // An unreadable file has no bytes to compare a copy with, so the string stays empty.
  const std::string damaged = damage.unreadable ? "" : read(file);
  out.before = format.shown(w);
  // A store may refuse the write by throwing. That is an expected result here, judged by the
  // counts and notices that follow.
  try {
    format.add(w, "delta");
  } catch (const std::exception&) {
  }
  out.after = format.shown(w);
  for (const auto& notice : fileNotices()) {
    // fileNotices() takes no workspace, so notices about other files are skipped by path.
    if (notice.file != file) continue;
    // The notice alone is not enough: the copy it names must hold exactly the damaged bytes.
    if (notice.kind == FileNotice::Kind::setAside && read(notice.copy) == damaged)
      out.toldOfCopy = true;
    if (notice.kind == FileNotice::Kind::unreadable) out.toldUnreadable = true;
  }
  out.leftAlone = existsAtAll(file);
  return out;
}

// A file of mode 000 is read by root all the same: the case runs as another user then.
Outcome runAsAnotherUser(const Format& format, const Damage& damage, const fs::path& root) {
  if (::geteuid() != 0) return run(format, damage, Workspace(root));
  // After the fork the two processes no longer share memory, so the child sends its outcome
  // through this pipe.
  int pipeFds[2];
  // An empty outcome has `toldUnreadable` and `leftAlone` false, so the test fails rather than
  // passing a case that never ran.
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // Must come before the change of user, while the process may still give the folder away; the
    // child then needs to create files in it.
    if (::chown(root.c_str(), 65534, 65534) != 0) ::_exit(2);
    // The group goes first, since a process that has given up root may no longer change it. The
    // child leaves through _exit, so its copy of the temporary folder is not destroyed and the
    // parent still finds the real one.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const Outcome o = run(format, damage, Workspace(root));
    // The order must match the one in which the parent rebuilds the Outcome below.
    const std::size_t fields[] = {o.before, o.after, o.toldOfCopy, o.toldUnreadable, o.leftAlone};
    (void)!::write(pipeFds[1], fields, sizeof fields);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::size_t fields[5] = {};
  // The parent has closed its own write end by now, so a child that dies early gives end of file
  // instead of a read that waits for ever. Five size_t values are far below the size a pipe writes
  // in one piece, so one read gets them all.
  const bool got = ::read(pipeFds[0], fields, sizeof fields) == sizeof fields;
  ::close(pipeFds[0]);
  // Waits only after reading, and collects the child so that no zombie is left for each case.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(got) << "the case as another user did not report";
  return {fields[0], fields[1], fields[2] != 0, fields[3] != 0, fields[4] != 0};
}

// Crosses seven formats with ten damages, 70 cases, each in a folder of its own so that no file or
// copy carries over.
TEST(ListDamage, CostsOnlyWhatIsDamagedAndThePersonHearsOfIt) {
  for (const auto& format : formats()) {
    for (const auto& damage : damages()) {
      test::TempFolder folder;
      const auto o = damage.name == "mode 000" ? runAsAnotherUser(format, damage, folder.path())
                                               : run(format, damage, Workspace(folder.path()));
      const std::string where = format.name + ", " + damage.name;
      EXPECT_EQ(o.before, damage.before) << where;
      if (damage.unreadable) {
        // Never started afresh: the write is refused and the file stays for the person.
        EXPECT_EQ(o.after, 0u) << where;
        EXPECT_TRUE(o.toldUnreadable) << where;
        EXPECT_TRUE(o.leftAlone) << where;
      } else {
        // The survivors plus "delta": after the cut file, for example, 2 records become 3.
        EXPECT_EQ(o.after, damage.before + 1) << where;
        // A byte-order mark and CRLF line ends lose nothing, so no copy is expected. The stray
        // brace also leaves 3 records, but it is text that did not decode, so the old bytes must
        // be kept.
        const bool clean = damage.before == 3 && damage.name != "stray brace after a record";
        EXPECT_EQ(o.toldOfCopy, !clean) << where;
      }
    }
  }
}

}  // namespace
}  // namespace lumo
