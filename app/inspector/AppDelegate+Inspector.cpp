// The Brain Inspector's wiring: one window over the running workspace, its egress seam
// keyed when the keyring gave the ledger key, keyless (entries and verdict, no payloads)
// until then.
#include "app/AppDelegate.hpp"
#include "app/inspector/InspectorWindowController.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/ui-models/EveningReceipt.hpp"

namespace lumo {

void AppDelegate::showInspector() {
  if (!StatusMenuModel::inspectorShown(defaults())) return;
  // A key may still be on its way; a later opening then reads payloads too.
  resolveDataKeys();
  std::shared_ptr<EgressLedgerReading> keyed = egressLedger_;
  if (inspector_) {
    InspectorViewModel& model = inspector_->viewModel();
    if (keyed && model.egressSeam() != keyed) model.setEgressSeam(keyed);
    // A journal copied before the journal key arrived cannot open today's sealed lines.
    model.setJournal(journal());
    inspector_->refreshAll();
    inspector_->bringForward();
    return;
  }
  std::shared_ptr<EgressLedgerReading> seam =
      keyed ? keyed : std::make_shared<EgressLedger>(workspace_, crypto::Bytes{});
  std::shared_ptr<MemoryStore> store;
  try {
    store = MemoryStoreFactory::make(workspace_);
  } catch (const std::exception&) {
    // brain.db exists but does not open: showing the files instead would edit what the
    // database never reads.
    showToast("Lumo can\u2019t open its memory right now.", 4);
    return;
  }
  auto model = std::make_unique<InspectorViewModel>(
      workspace_, std::move(store), nullptr, journal(), seam,
      InspectorViewModel::todayString(services_.clock->now()),
      [](const std::string& sourceFile, const std::optional<std::string>& observedAt) {
        return provenanceLabel(sourceFile, observedAt, {});
      });
  auto* window = new InspectorWindowController(std::move(model));
  inspector_ = window;
  connect(this, &QObject::destroyed, window, [window] { delete window; });
  // The ledger key arrived while the window is open: payloads become readable at once.
  connect(this, &AppDelegate::dataKeysSettled, window, [this, window] {
    if (!egressLedger_ || window->viewModel().egressSeam() == egressLedger_) return;
    window->viewModel().setEgressSeam(egressLedger_);
    window->viewModel().refreshEgress();
    window->refreshWindow();
  });
  window->bringForward();
}

InspectorWindowController* AppDelegate::inspector() const { return inspector_; }

}  // namespace lumo
