#pragma once
// What the call, week and takeover previews share: the card image writer and the sample
// listening card.
#include <string>

class QString;
class QWidget;

namespace lumo {

class CallListeningView;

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
