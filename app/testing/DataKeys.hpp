#pragma once
// Waits for a launched delegate's data keys. The keyring is asked off the main thread, one
// helper process per call (a read, and a mint where nothing is stored), so the answer comes
// after a few process starts: seconds on a loaded machine (a launch that minted both keys
// took up to 7 s), not a fixed time a test can name. Every resolution ends in
// dataKeysSettled: the wait ends there, and one that settled without the keys is a failure
// at once, not after a bound.
#include <QSignalSpy>
#include <QTest>

#include "app/AppDelegate.hpp"

namespace lumo::test {

// Which of the data keys a test waits for.
enum class DataKey { journal, ledger, both };

// True once the keys are installed; false when a resolution settled without them, or none
// settled within the keyring's own bound on a call (a hung helper).
inline bool awaitDataKeys(AppDelegate& app, DataKey wanted = DataKey::both) {
  const auto installed = [&] {
    const bool journal = wanted == DataKey::ledger || app.journalKeyInstalled();
    const bool ledger = wanted == DataKey::journal || app.egressLedgerInstalled();
    return journal && ledger;
  };
  if (installed()) return true;
  // The answer is queued to this thread: no event is served between the check and the spy.
  QSignalSpy settled(&app, &AppDelegate::dataKeysSettled);
  return settled.wait(60000) && installed();
}

}  // namespace lumo::test
