#pragma once
// What the tray mark and the status menu say, decided from the assistant's state. The app
// only draws these values; every rule about glyphs, badges, tooltips and menu lines is here.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include "kit/base/Defaults.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/spaces/SpaceResolver.hpp"

namespace lumo {

// The facts the mark and the menu are drawn from.
struct StatusState {
  bool blinded = false;
  bool eyeError = false;  // a drafting command failed
  int distillInFlight = 0;
  int draftInFlight = 0;
  int readyCount = 0;
  // The keyring gave no journal key: nothing seen is written and every model call is
  // refused until it does, so the mark must not say all is well.
  bool waitingForKeyring = false;
  // A model call has waited past its slow notice: said, so a model that thinks long reads
  // as slow rather than as silence.
  std::optional<std::string> slowModel;
};

// The mark's look: `symbolName` picks the LGlyph state; an empty badge shows none.
struct StatusGlyph {
  std::string symbolName;
  std::string accessibilityDescription;
  std::string badge;
  std::string tooltip;
  bool operator==(const StatusGlyph&) const = default;
};

// An item that is shown only sometimes, with the title it then has.
struct OptionalItem {
  bool hidden = true;
  std::string title;
  bool operator==(const OptionalItem&) const = default;
};

struct StatusMenuModel {
  // Menu tags of the items found again at each opening.
  static constexpr int statusLineTag = 901;
  static constexpr int spaceLineTag = 902;
  static constexpr int apiKeyTag = 903;
  static constexpr int recentCallsTag = 904;
  static constexpr int updateTag = 905;
  static constexpr int whisperTag = 906;
  static constexpr int promiseTag = 907;
  static constexpr int catchWatchTag = 908;

  // Blinded, then waiting for the keyring, then an error, then reading, then drafting,
  // then watching.
  static StatusGlyph glyph(const StatusState& state);

  // The first line of the menu. Blinded, then waiting for the keyring, then not trusted
  // for accessibility ("deaf"), then no provider a feature would pick ("brain offline"),
  // then the ready count; a call being captured replaces all of them with its label.
  static std::string statusLine(const StatusState& state, bool trusted, bool featureProvider,
                                const std::optional<std::string>& callLabel);
  // What the mark and the menu say while the keyring gives no journal key.
  static constexpr const char* keyringWait = "waiting for the keyring — nothing is written or sent";
  // The last line: the current space's display name (`display` maps an id to it).
  static std::string spaceLine(bool blinded, const SwitchDecision& prior,
                               const std::function<std::string(const std::string&)>& display);
  static std::string showDayTitle(int readyCount);
  static std::string blindItemTitle(bool blinded);
  // "Inspect my brain…" unless "lumo.inspector.disabled" is true (read at each use).
  static bool inspectorShown(const Defaults& d) {
    return !d.boolean("lumo.inspector.disabled", false);
  }
  // "Reopen last whisper/promise": hidden without a remembered title, and while blinded.
  static OptionalItem recallItem(const std::optional<std::string>& menuTitle, bool blinded);
  static OptionalItem updateItem(const std::optional<std::string>& availableVersion);
  // Preview runs never claim a key, and never ask the keyring to find out.
  static std::string apiKeyMenuTitle(bool preview, const std::function<bool()>& hasKey);

  // Staged commitments awaiting review across every space: the staged half of the
  // ready count (push-worthy nudges are the other half).
  // Each space's pending file is decoded only when its stamp changed since the last count,
  // and looked at only when the watch of the spaces saw its folder change.
  static int stagedCount(const Workspace& workspace);
  // Pending files decoded by stagedCount so far in this process (an unchanged one is not).
  static int stagedDecodes();
  // Spaces stagedCount looked at (a stat of their files) so far in this process.
  static int stagedLooks();
};

}  // namespace lumo
