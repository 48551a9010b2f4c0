// The takeover previews: a sample in the centre-screen takeover, written to an image once
// it has grown in. The takeover renders them even while the screen is shared.
#include "app/preview/PreviewCards.hpp"

#include <QDir>
#include <QTimer>

#include "app/AppDelegate.hpp"
#include "app/cards/CallListeningView.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/Takeover.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

void AppDelegate::presentTakeoverPreview(const std::string& name) {
  if (!island_) return;
  Takeover& takeover = island_->takeover();
  // For the rest of this process: the preview shows whatever else is on screen.
  takeover.concealmentCheck = nullptr;
  takeover.statusButtonFrame = island_->drawer().statusButtonFrame;
  const QString folder = previewAssetsFolder();
  if (name == "takeover-session") {
    // The sample executor replay card is drawn by the executor feature; none in this build.
    log("preview", "\"takeover-session\" needs the sample replay card \u2014 nothing shown");
    return;
  }
  CallListeningView* card = makePreviewListeningView();
  if (!takeover.present(card, false, std::nullopt, [] {})) {
    card->deleteLater();
    return;
  }
  const QString path = QDir(folder).filePath("takeover-call.png");
  QTimer::singleShot(1600, this, [this, path] {
    if (island_) island_->takeover().dumpTakeover(path);
  });
}

}  // namespace lumo
