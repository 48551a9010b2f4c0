#include "app/island/IslandCard.hpp"

#include <QAccessibleWidget>
#include <QKeyEvent>

namespace lumo {

namespace {

// A card reads as a panel named by its title; one Lumo put up by itself reads as an alert,
// which a screen reader announces as it shows, as it does a notification.
class IslandCardAccessible : public QAccessibleWidget {
 public:
  explicit IslandCardAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Pane) {}
  QAccessible::Role role() const override {
    return widget()->property(IslandCard::pushedProperty).toBool() ? QAccessible::AlertMessage
                                                                   : QAccessible::Pane;
  }
};

QAccessibleInterface* islandCardAccessible(const QString&, QObject* object) {
  auto* card = qobject_cast<IslandCard*>(object);
  return card ? new IslandCardAccessible(card) : nullptr;
}

}  // namespace

IslandCard::IslandCard(QWidget* parent) : QWidget(parent) {
  static const bool accessible = [] {
    QAccessible::installFactory(islandCardAccessible);
    return true;
  }();
  (void)accessible;
}

void IslandCard::announce(bool pushed) {
  setProperty(pushedProperty, pushed);
  if (!pushed || !QAccessible::isActive()) return;
  // Shown on a screen the person may not be looking at: said at once, as a notice is.
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void IslandCard::notifyResized() {
  if (auto resized = onResize) resized();
}

void IslandCard::requestDismiss() {
  if (auto dismiss = onDismiss) dismiss();
}

void IslandCard::setKeyActions(std::function<void()> primary, std::function<void()> dismiss) {
  primary_ = std::move(primary);
  dismiss_ = std::move(dismiss);
}

bool IslandCard::handleKey(const KeyPress& key) {
  if (key.modifiers != KeyPress::none) return false;
  // Copies: the action may close the card.
  if (key.key == KeyPress::Key::returnKey && primary_) {
    const auto primary = primary_;
    primary();
    return true;
  }
  if (key.key == KeyPress::Key::escape) {
    if (const auto dismiss = dismiss_) {
      dismiss();
      return true;
    }
    if (const auto dismiss = onDismiss) {
      dismiss();
      return true;
    }
  }
  return false;
}

KeyPress keyPressFrom(const QKeyEvent& event) {
  using K = KeyPress::Key;
  K key = K::other;
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      key = K::returnKey;
      break;
    case Qt::Key_Escape:
      key = K::escape;
      break;
    case Qt::Key_Up:
      key = K::up;
      break;
    case Qt::Key_Down:
      key = K::down;
      break;
    case Qt::Key_Left:
      key = K::left;
      break;
    case Qt::Key_Right:
      key = K::right;
      break;
    case Qt::Key_Tab:
      key = K::tab;
      break;
    case Qt::Key_Backspace:
      key = K::backspace;
      break;
    case Qt::Key_Space:
      key = K::space;
      break;
    case Qt::Key_Menu:
      key = K::menu;
      break;
    case Qt::Key_F10:
      if (event.modifiers() & Qt::ShiftModifier) key = K::menu;
      break;
    default:
      break;
  }
  unsigned mods = KeyPress::none;
  const auto m = event.modifiers();
  if (m & Qt::ShiftModifier) mods |= KeyPress::shift;
  if (m & Qt::ControlModifier) mods |= KeyPress::control;
  if (m & Qt::AltModifier) mods |= KeyPress::alt;
  if (m & Qt::MetaModifier) mods |= KeyPress::meta;
  // Letters come from the key, not the typed text: with Ctrl held X11 types control codes
  // ("\x04" for Ctrl+D), and the cards read letters whatever the modifiers.
  if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
    return {key, std::string(1, static_cast<char>('a' + (event.key() - Qt::Key_A))), mods};
  }
  return {key, event.text().toStdString(), mods};
}

}  // namespace lumo
