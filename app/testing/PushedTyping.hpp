#pragma once
// A person types into another application at a steady pace while the real `lumo` starts on a
// workspace with staged proposals and pushes its day card: every character must land in their
// field, and no key may drive the card (nothing staged or kept changes). The desktop (X11,
// sway, GNOME, KDE) gives its way of typing, focusing and telling who holds the keyboard.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/SpaceState.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo::test {

// Words full of the card's letters (D done, S snooze, Z undo, X dismiss): any that reached
// the card would act on it.
inline const std::vector<std::string> kWords = {"dossier ", "sizzle ", "dazzle ", "xsd ",
                                                "zeds ",    "dx ",     "sdz ",    "buzz "};
inline constexpr const char* kPushedLine = "day card asked for (";

// The desktop the person types on.
struct Desktop {
  std::string name;
  // Types `text` at the person's pace into whatever has the keyboard.
  std::function<bool(const std::string& text)> type;
  // Brings the probe's window to the front.
  std::function<bool(const Probe& probe, const QString& title)> focus;
  // Whether a card of the app's is up on the screen; none when the desktop cannot say.
  std::function<std::optional<bool>(int lumoPid)> cardShown;
  // Who has the keyboard, in words (a pid, a window); none when the desktop cannot say.
  std::function<std::optional<std::string>()> keyboardHolder;
  std::map<QString, QString> lumoEnvironment;
  std::vector<QString> lumoRemoved;
};

// Onboarded, one client space holding two staged proposals: the launch pushes the day card.
inline void prepareWorkspace(const std::filesystem::path& ws,
                             const std::filesystem::path& configHome) {
  const Workspace workspace(ws);
  std::filesystem::create_directories(ws / "agent");
  writeFileAtomically(ws / "agent" / "onboarded.flag", "");
  workspace.scaffold("Ana");
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  StoredCommitment first;
  first.description = "send Dana the signed order form";
  first.direction = "i_owe";
  StoredCommitment second;
  second.description = "review the March invoice";
  second.direction = "i_owe";
  PendingStore(workspace, MemoryStoreFactory::make(workspace)).stage("acme", {first, second});
  std::filesystem::create_directories(configHome / "lumo");
  writeFileAtomically(configHome / "lumo" / "defaults.json",
                      nlohmann::json{{"lumo.call.enabled", false}}.dump());
}

struct Outcome {
  std::string typed, landed;
  bool pushed = false;     // the app said it pushed the day card
  bool cardSeen = false;   // the card was seen on the screen while typing (where it can be)
  bool spaceSame = false;  // no staged or kept item, nor a verdict on one, changed
  std::vector<std::string> elsewhere;  // the keyboard's other holders while typing
  std::string output;
};

// One launch: the probe in front, the app started, the person typing from before the launch
// until the card has been up a while.
inline Outcome typeThroughLaunch(const Desktop& desktop, const std::filesystem::path& root,
                                 const QString& option, const char* program) {
  Outcome out;
  LaunchedLumo launcher(root);
  prepareWorkspace(launcher.workspace(), root / "config");
  const QString title = "Notes " + QString::fromStdString(desktop.name) + option;
  Probe probe({"--title", title, option, "", "--focus-edit"}, program);
  if (!probe.ok() || !QTest::qWaitFor([&] { return desktop.focus(probe, title); }, 30000))
    return out;
  QTest::qWait(500);
  // A first word typed before the launch, counted from what landed: a key the desktop drops
  // while the switch to the field settles (GNOME's Alt+Tab) is no key Lumo took.
  if (!desktop.type("ready ") ||
      !QTest::qWaitFor([&] { return text::endsWith(probe.fieldText().value_or(""), "dy "); },
                       10000)) {
    out.output = "the field did not take a word typed before the launch";
    return out;
  }
  out.typed = probe.fieldText().value_or("");
  const std::string probeHolder = desktop.keyboardHolder().value_or("");
  const std::string before = spaceState(launcher.workspace(), "acme");
  QProcess& lumo =
      launcher.spawn(launcher.environment(false, desktop.lumoEnvironment, desktop.lumoRemoved));
  const int pid = int(lumo.processId());
  // Typing goes on for a while after the card is pushed: keys typed while it is up count
  // most. Bounded, for a launch that never pushes.
  const QDeadlineTimer bound(120000);
  std::optional<QDeadlineTimer> after;
  std::size_t word = 0;
  while (!bound.hasExpired() && !(after && after->hasExpired())) {
    const std::string text = kWords[word++ % kWords.size()];
    if (!desktop.type(text)) break;
    out.typed += text;
    const auto holder = desktop.keyboardHolder();
    if (holder && *holder != probeHolder)
      out.elsewhere.push_back(*holder + " after \"" + out.typed + "\"");
    launcher.waitForOutput(lumo, kPushedLine, 1);
    if (!out.pushed && launcher.output(lumo).contains(kPushedLine)) {
      out.pushed = true;
      after = QDeadlineTimer(8000);
    }
    if (out.pushed && !out.cardSeen) out.cardSeen = desktop.cardShown(pid).value_or(true);
  }
  // The last keys reach the field before it is read.
  QTest::qWaitFor([&] { return probe.fieldText() == out.typed; }, 5000);
  out.landed = probe.fieldText().value_or("");
  out.spaceSame = spaceState(launcher.workspace(), "acme") == before;
  out.output = launcher.output(lumo).toStdString();
  return out;
}

inline void expectEveryKeyLanded(const Desktop& desktop, const std::filesystem::path& base) {
  struct Field {
    std::string name;
    QString option;
    const char* program;
  };
  const std::vector<Field> fields = {{"Qt line edit", "--edit", LUMO_WINDOW_PROBE},
                                     {"GTK entry", "--entry", LUMO_GTK_PROBE}};
  int index = 0;
  for (const auto& field : fields) {
    const auto label = desktop.name + ", " + field.name;
    const Outcome out =
        typeThroughLaunch(desktop, base / std::to_string(index++), field.option, field.program);
    ASSERT_TRUE(out.pushed) << label << ": the launch pushed no day card\n" << out.output;
    EXPECT_TRUE(out.cardSeen) << label << ": the pushed card never showed";
    const auto lost = long(out.typed.size()) - long(out.landed.size());
    std::printf("lumo \u27eb pushed card on %s: %ld of %zu typed characters lost\n", label.c_str(),
                std::max(0L, lost), out.typed.size());
    EXPECT_EQ(out.landed, out.typed)
        << label << ": keys typed while the card was pushed were lost; the keyboard went to "
        << (out.elsewhere.empty() ? "no other window seen" : text::join(out.elsewhere, "; "))
        << "\n"
        << out.output;
    EXPECT_TRUE(out.spaceSame) << label << ": a key acted on the pushed card";
  }
}

}  // namespace lumo::test
