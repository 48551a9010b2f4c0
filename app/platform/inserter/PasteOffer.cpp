#include "app/platform/inserter/PasteOffer.hpp"

#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/inserter/FieldFocusGate.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

// Qt's xcb and Wayland clipboards ask a mime data they own for its text at every request
// another client makes, so the answer can change between requests.
class OfferedText final : public QMimeData {
 public:
  OfferedText(QString text, std::shared_ptr<PasteOffer> offer)
      : text_(std::move(text)), offer_(std::move(offer)) {}

  QStringList formats() const override {
    return {QStringLiteral("text/plain"), QString::fromLatin1(ClipboardHygiene::concealed),
            QString::fromLatin1(ClipboardHygiene::passwordManagerHint)};
  }
  bool hasFormat(const QString& format) const override { return formats().contains(format); }

 protected:
  QVariant retrieveData(const QString& format, QMetaType type) const override {
    if (format == QLatin1String(ClipboardHygiene::concealed)) return QByteArray();
    if (format == QLatin1String(ClipboardHygiene::passwordManagerHint))
      return QByteArrayLiteral("secret");
    if (!format.startsWith(QStringLiteral("text/plain"))) return {};
    if (!offer_->mayServe()) return {};
    if (type.id() == QMetaType::QByteArray) return text_.toUtf8();
    return text_;
  }

 private:
  QString text_;
  std::shared_ptr<PasteOffer> offer_;
};

}  // namespace

PasteOffer::PasteOffer(std::shared_ptr<FieldFocusGate> gate,
                       std::function<std::uint32_t()> requestor,
                       std::function<std::uint32_t(std::uint32_t)> clientOf, bool forKeys)
    : gate_(std::move(gate)),
      requestor_(std::move(requestor)),
      clientOf_(std::move(clientOf)),
      stage_(forKeys && clientOf_ ? Stage::held : Stage::open) {}

std::uint32_t PasteOffer::askingClient() const {
  const std::uint32_t window = requestor_ ? requestor_() : 0;
  return window != 0 && clientOf_ ? clientOf_(window) : window;
}

bool PasteOffer::arm(const std::string& element) {
  const std::lock_guard lock(mutex_);
  if (stage_ == Stage::spent || !gate_ || !gate_->arm(element)) return false;
  stage_ = Stage::armed;
  refused_ = false;
  served_ = false;
  return true;
}

void PasteOffer::keyed() {
  const std::lock_guard lock(mutex_);
  if (stage_ == Stage::armed) stage_ = Stage::keyed;
}

void PasteOffer::keyedAt(std::uint32_t serverTime) {
  const std::lock_guard lock(mutex_);
  keyTime_ = serverTime;
}

std::optional<std::uint32_t> PasteOffer::keyTime() const {
  const std::lock_guard lock(mutex_);
  return keyTime_;
}

void PasteOffer::keyedInto(std::uint32_t window) {
  const std::lock_guard lock(mutex_);
  keyWindow_ = window;
  keyedClient_ = clientOf_ ? clientOf_(window) : 0;
}

std::optional<std::uint32_t> PasteOffer::keyWindow() const {
  const std::lock_guard lock(mutex_);
  return keyWindow_;
}

void PasteOffer::release() {
  const std::lock_guard lock(mutex_);
  keyWindow_.reset();
  keyedClient_ = 0;
  if (stage_ != Stage::open && stage_ != Stage::held) gate_->disarm();
  stage_ = Stage::open;
  pastedTo_ = 0;
}

void PasteOffer::retire() {
  const std::lock_guard lock(mutex_);
  if (stage_ != Stage::open && stage_ != Stage::held) gate_->disarm();
  stage_ = Stage::spent;
  pastedTo_ = 0;
}

bool PasteOffer::mayServe() {
  const std::lock_guard lock(mutex_);
  const std::uint32_t asking = askingClient();
  // Who asks is known: nobody before the key, and after it only the key's own client.
  if (clientOf_ && asking != 0 && stage_ != Stage::open && stage_ != Stage::spent) {
    // The key's client, known as the key is readied (Wayland), may already ask: its key
    // can reach it before keyed() is told.
    const bool beforeKey = stage_ == Stage::held || (stage_ == Stage::armed &&
                                                     (keyedClient_ == 0 || asking != keyedClient_));
    if (beforeKey || (keyedClient_ != 0 && asking != keyedClient_)) {
      log("hands", std::string("another client asked for the reply on the clipboard ") +
                       (beforeKey ? "before the paste key" : "during the paste") +
                       ": nothing handed out");
      return false;
    }
  }
  switch (stage_) {
    case Stage::held:
      return false;
    case Stage::open:
      return true;
    case Stage::spent:
      // The paste's own client reading again (another format, a second look), while the
      // field keeps the focus.
      if (pastedTo_ == 0 || asking != pastedTo_) return false;
      break;
    case Stage::armed:
    case Stage::keyed:
      break;
  }
  const bool holds = gate_->holds();
  if (!holds) {
    // Once the focus left, nothing goes for this paste, even if it came back.
    log("hands", "the clipboard was asked for after the focus left the field: nothing handed out");
    // A second read of a paste already served leaves the gate following the application:
    // where that paste went is still to be told by its reports (retire() ends it).
    const bool reread = stage_ == Stage::spent;
    refused_ = !reread;
    if (!reread) gate_->disarm();
    stage_ = Stage::spent;
    pastedTo_ = 0;
    return false;
  }
  if (stage_ == Stage::keyed) {
    stage_ = Stage::spent;
    pastedTo_ = asking;
    served_ = true;
  }
  return true;
}

bool PasteOffer::served() const {
  const std::lock_guard lock(mutex_);
  return served_;
}

bool PasteOffer::refused() const {
  const std::lock_guard lock(mutex_);
  return refused_;
}

QMimeData* PasteOffer::mimeData(const std::string& text, std::shared_ptr<PasteOffer> offer) {
  return new OfferedText(QString::fromStdString(text), std::move(offer));
}

}  // namespace lumo
