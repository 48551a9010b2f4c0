#pragma once
#include <optional>
#include <string>
#include "kit/base/Time.hpp"
#include "kit/guards/SuppressPrivateWindow.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/spaces/SpaceResolver.hpp"

namespace lumo {

// The running application as the distill commands use it: the blind switch, the island,
// the status glyph's reading counter and the model choice. Called on the thread that
// runs the command.
class DistillHost {
 public:
  virtual ~DistillHost() = default;
  virtual bool blinded() const = 0;
  // A toast in the island; false when the island refused it.
  virtual bool showToast(const std::string& text, int seconds) = 0;
  // One more distillation running: the counter goes up, the glyph's error mark is
  // cleared, the glyph redrawn.
  virtual void distillStarted() = 0;
  // One fewer (never below zero); the glyph redrawn.
  virtual void distillFinished() = 0;
  // The provider distillation uses (ProviderRegistry::pickForFeature: the hosted one, else
  // the local model server); null when there is none.
  virtual ModelProviderPtr provider() = 0;
};

// The application in front and its focused field, as "Remember this selection" reads it.
struct FrontWindow {
  int pid = 0;
  std::optional<std::string> bundleID;
  std::optional<std::string> name;
  std::optional<std::string> title;    // the focused window's title
  std::optional<std::string> subrole;  // the focused element's; "AXSecureTextField" for a password
  // Whether the window is private as perception judges it (InsertTarget::privacy).
  std::optional<SuppressPrivateWindow::Privacy> privacy = std::nullopt;
  bool operator==(const FrontWindow&) const = default;

  // The typist's capture of the front window and its field, as these commands read it.
  static FrontWindow of(const InsertTarget& target);
};

// Reads the screen for "Remember this selection". The app reads the active window and
// the focused element; tests script it.
class SelectionReader {
 public:
  virtual ~SelectionReader() = default;
  // nullopt when no application is in front.
  virtual std::optional<FrontWindow> frontWindow() = 0;
  // The focused element's selected text; nullopt when there is none.
  virtual std::optional<std::string> selectedText() = 0;
};

// The menu's distill commands: the batch distillation of today's journal with its
// notice, "Read my day now", and "Remember this selection". Each blocks while the model
// works: the app runs it off the main thread.
struct DistillCommands {
  // Nothing while blind or without a provider. Otherwise distils today (local day of
  // `clock`) with the counter raised meanwhile and, when `announce` and something was
  // staged, says so in the island for 9 s.
  static void runDistill(DistillHost& host, const Workspace& workspace, bool announce,
                         const Clock& clock = SystemClock::shared());
  // "Reading your day…" for 2 s, then runDistill with the notice.
  static void distillNow(DistillHost& host, const Workspace& workspace,
                         const Clock& clock = SystemClock::shared());

  // What "Remember this selection" captured before the model call: the selection, the
  // space it goes to and the provider, fixed so that switching windows meanwhile does
  // not change where the proposals go.
  struct Capture {
    std::string text;
    std::string space;
    std::string display;
    std::string bundleID;
    ModelProviderPtr provider;
  };
  // The checks before anything is sent: blind (silent), no front application (silent),
  // a protected field, a space not known well enough, a missing or short selection, no
  // model. Each refusal shows its message; nullopt then. On success "Reading <space>…"
  // is shown. The resolution is neither traced nor remembered.
  static std::optional<Capture> beginCapture(DistillHost& host, SelectionReader& reader,
                                             const Workspace& workspace,
                                             const SwitchDecision& prior);
  // Proposes the captured text for its space and says what came of it; silent when the
  // assistant became blind meanwhile.
  static void finishCapture(DistillHost& host, const Workspace& workspace, const Capture& capture,
                            const Clock& clock = SystemClock::shared());
  static void captureSelection(DistillHost& host, SelectionReader& reader,
                               const Workspace& workspace, const SwitchDecision& prior,
                               const Clock& clock = SystemClock::shared());

  // "Lumo read your day — N new item(s) to keep or drop\nMenu → “Show my day”".
  static std::string readYourDayText(long long staged);
  // The verdict of the typing floor on a field: the reason it may not be touched
  // ("secure field", "private window", "blocked app", "sensitive title"), or nullopt.
  static std::optional<std::string> fieldRefusal(const FrontWindow& window);
  // Selections needing fewer characters than this are refused before anything is sent.
  static constexpr std::size_t minSelectionChars = 12;
  static constexpr double minCaptureConfidence = 0.75;
};

}  // namespace lumo
