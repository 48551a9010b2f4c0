// The inspector previews: the fixture seeded into the running (preview) workspace, the
// window opened as the status menu opens it, then put on the tab and space the name asks.
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "app/AppDelegate.hpp"
#include "app/inspector/InspectorTabsHost.hpp"
#include "app/inspector/InspectorWindowController.hpp"
#include "app/preview/PreviewWaits.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/model/EgressLedgerKeyResolver.hpp"
#include "kit/ui-models/InspectorFixture.hpp"

namespace lumo {

namespace {

struct InspectorSelection {
  int tab = 0;
  std::optional<std::string> space;
  bool selectEgressRow = false;
};

InspectorSelection selectionFor(const std::string& name) {
  if (name == "inspector-sealed") return {0, "ferncliff", false};
  if (name == "inspector-audit") return {1, std::nullopt, false};
  if (name == "inspector-egress") return {2, std::nullopt, true};
  return {0, "halvard", false};
}

void selectInspectorPreview(const std::string& name) {
  InspectorWindowController* window = InspectorWindowController::live();
  if (!window) return;
  const InspectorSelection selection = selectionFor(name);
  // A host with fewer pages keeps its current tab; the space and reload still happen.
  if (InspectorTabsHost* host = window->tabsHost(); host && host->pageCount() > selection.tab) {
    host->segment(selection.tab)->setChecked(true);
    host->installPage(selection.tab);
  }
  window->viewModel().setSelectedSpace(selection.space);
  window->refreshWindow();
  if (selection.selectEgressRow) window->previewSelectEgressRow(1);
}

}  // namespace

void AppDelegate::presentInspectorPreview(const std::string& name) {
  // The ledger of this run when its key has arrived; else the key the resolver holds in
  // memory for the run (a preview never reaches the keyring).
  std::shared_ptr<EgressLedger> ledger = egressLedger_;
  if (!ledger && isPreview() && !keyringBusy()) {
    if (const auto key = EgressLedgerKeyResolver::resolve()) {
      ledger = std::make_shared<EgressLedger>(workspace_, *key);
    }
  }
  InspectorFixture::seed(workspace_, journal(), ledger.get(), services_.clock->now());
  showInspector();
  // The selection once the window is up and laid out.
  PreviewWaits::when(
      this, "the inspector", [] { return PreviewWaits::screenSettled(); },
      [name] { selectInspectorPreview(name); });
}

}  // namespace lumo
