#pragma once
// What the previews share: the card image writer and the sample listening and executor
// replay cards.
#include <functional>
#include <string>

#include "kit/base/Time.hpp"

class QString;
class QWidget;

namespace lumo {

class CallListeningView;
class ExecutorReplayCard;

// The sample runbook's folder in this operator's home.
std::string sampleRepoPath();

// The replay card of a sample runbook run: a done row that can be undone, a failed row that
// can be retried and one that needs the operator, stamped `now`. Undo, Undo all, Open and Retry do
// nothing; Dismiss calls `onDismiss`.
ExecutorReplayCard* sampleExecutorReplayCard(TimePoint now, std::function<void()> onDismiss);

// The preview assets folder, $XDG_CACHE_HOME/lumo/ui; created when missing (errors are
// ignored: the writes into it then fail on their own).
QString previewAssetsFolder();

// Draws `view` on a dark rounded card 6 points larger on every side and writes it as
// "lumo-ui-<prefix>.png" in the temporary folder and "<prefix>.png" in the assets folder,
// each write on its own. A prefix that cannot be a file name writes nothing.
void rasterizeCard(QWidget& view, const std::string& prefix);

// The live listening card of the English sample call with its two-line note typed in. Until
// the call feature wires listening cards, its pause control only logs and its notes go
// nowhere.
CallListeningView* makePreviewListeningView();

}  // namespace lumo
