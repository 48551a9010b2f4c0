#pragma once
// What the call, week and takeover previews share: the card image writer, and the call
// card shown from a sample until the call feature presents its own.
#include <optional>
#include <string>
#include <vector>
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallRecord.hpp"

class QString;
class QWidget;

namespace lumo {

class AppDelegate;

// The preview assets folder, $XDG_CACHE_HOME/lumo/ui; created when missing (errors are
// ignored: the writes into it then fail on their own).
QString previewAssetsFolder();

// Draws `view` on a dark rounded card 6 points larger on every side and writes it as
// "lumo-ui-<prefix>.png" in the temporary folder and "<prefix>.png" in the assets folder,
// each write on its own. A prefix that cannot be a file name writes nothing.
void rasterizeCard(QWidget& view, const std::string& prefix);

// The post-call summary card of a sample or stored call in the drawer, rank decision, no
// timeout: Dismiss hides it, the transcript link opens `transcript`, its ticks show the
// workspace's resolutions; the card's other actions do nothing in a preview.
void showPreviewCallCard(AppDelegate& app, const CallArtifact& artifact,
                         std::vector<CallSegment> transcript, std::optional<std::string> dateLabel,
                         bool canInsert);
// A stored call reopened on that card.
void reopenPreviewCall(AppDelegate& app, const CallRecord& record);

}  // namespace lumo
