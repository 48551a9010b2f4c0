// The takeover previews: a sample in the centre-screen takeover, written to an image once
// it has grown in. The takeover renders them even while the screen is shared.
#include "app/preview/PreviewCards.hpp"

#include <QDir>
#include <QPointer>
#include <QTimer>

#include "app/AppDelegate.hpp"
#include "app/cards/CallListeningView.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/Takeover.hpp"
#include "app/preview/LayoutCheck.hpp"
#include "app/preview/PreviewWaits.hpp"

namespace lumo {

void AppDelegate::presentTakeoverPreview(const std::string& name) {
  if (!island_) return;
  Takeover& takeover = island_->takeover();
  // For the rest of this process: the preview shows whatever else is on screen.
  takeover.concealmentCheck = nullptr;
  takeover.statusButtonFrame = island_->drawer().statusButtonFrame;
  const QString folder = previewAssetsFolder();
  const bool session = name == "takeover-session";
  IslandCard* card = nullptr;
  if (session) {
    QPointer<AppDelegate> self(this);
    card = sampleExecutorReplayCard(services_.clock->now(), [self] {
      if (self && self->island_) self->island_->takeover().dismiss();
    });
  } else {
    card = makePreviewListeningView();
  }
  // The session's replay takes the keyboard; the listening card leaves it to the notes.
  if (!takeover.present(card, session, std::nullopt, [] {})) {
    card->deleteLater();
    return;
  }
  const QString path =
      QDir(folder).filePath(session ? "takeover-session.png" : "takeover-call.png");
  QPointer<AppDelegate> self(this);
  PreviewWaits::when(
      this, "the takeover",
      [self] { return self && self->island_ && self->island_->takeover().isPresented(); },
      [this, path] {
        island_->takeover().dumpTakeover(path);
        LayoutCheck::noteSurface(island_->takeover().panel(), "takeover image");
      });
}

}  // namespace lumo
