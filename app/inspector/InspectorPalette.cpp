/*
 * Defines the inspector's colours and fonts in one place and puts them on a widget tree. The
 * colour functions feed palette(), and apply() sets that palette on the root after giving the
 * widgets below it one shared Fusion style. A window or menu therefore has to be built first and
 * passed to apply() afterwards.
 */
#include "app/inspector/InspectorPalette.hpp"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "app/cards/CardLabels.hpp"
#include "app/island/Palette.hpp"

namespace lumo::InspectorPalette {

// The three grounds differ by small steps: in 8-bit terms about 23 here, 28 for the elevated one
// and 19 for the rail.
QColor bg() { return QColor::fromRgbF(0.09, 0.09, 0.09); }
QColor bgElevated() { return QColor::fromRgbF(0.11, 0.11, 0.11); }
QColor bgRail() { return QColor::fromRgbF(0.075, 0.075, 0.075); }
QColor selection() { return Palette::accent(); }
QColor hairline() { return Palette::white(0.08); }
QColor primary() { return Palette::white96(); }
QColor secondary() { return Palette::white50(); }
QColor tertiary() { return Palette::white56(); }
QColor sealed() { return Palette::white62(); }

QFont mono() {
  QFont font = cardFont(TypeStep::meta);
  // Tabular digits keep times and byte counts in columns.
  font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  return font;
}
QFont compact() { return cardFont(TypeStep::body); }
QFont compactBold() { return cardFont(TypeStep::body, QFont::DemiBold); }
QFont meta() { return cardFont(TypeStep::caption); }
QFont smallCaps(double size) { return TypeScale::fontAt(size, QFont::DemiBold); }

QPalette palette() {
  QPalette p;
  const QColor text = primary();
  // Inactive gets the same colours as Active, so the window looks the same when it loses the
  // focus. Disabled differs just in its three text roles, which drop to tertiary.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    p.setColor(group, QPalette::Window, bg());
    p.setColor(group, QPalette::Base, bg());
    p.setColor(group, QPalette::AlternateBase, bgElevated());
    p.setColor(group, QPalette::Button, bgElevated());
    p.setColor(group, QPalette::Light, Palette::white(0.20));
    p.setColor(group, QPalette::Midlight, Palette::white(0.14));
    p.setColor(group, QPalette::Mid, Palette::white(0.10));
    p.setColor(group, QPalette::Dark, QColor::fromRgbF(0.05, 0.05, 0.05));
    p.setColor(group, QPalette::Shadow, Qt::black);
    p.setColor(group, QPalette::WindowText, off ? tertiary() : text);
    p.setColor(group, QPalette::Text, off ? tertiary() : text);
    p.setColor(group, QPalette::ButtonText, off ? tertiary() : text);
    p.setColor(group, QPalette::BrightText, Qt::white);
    p.setColor(group, QPalette::PlaceholderText, tertiary());
    p.setColor(group, QPalette::Highlight, Palette::white(0.14));
    p.setColor(group, QPalette::HighlightedText, text);
    p.setColor(group, QPalette::ToolTipBase, bgElevated());
    p.setColor(group, QPalette::ToolTipText, text);
  }
  return p;
}

namespace {

// The initialiser runs once, on the first call, so the application object must exist by then. If
// Fusion cannot be created the result stays null, and apply() leaves the styles as they are.
QStyle* fusion() {
  // Owned by the application object, so it outlives every window.
  static QStyle* style = [] {
    QStyle* s = QStyleFactory::create(QStringLiteral("Fusion"));
    if (s) s->setParent(qApp);
    return s;
  }();
  return style;
}

}  // namespace

void apply(QWidget* root) {
  if (!root) return;
  const QPalette dark = palette();
  // A snapshot of the tree: widgets added later are not restyled until apply() runs again.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (QStyle* style = fusion(); style && w->style() != style) w->setStyle(style);
  }
  // Set on the root alone, since Qt hands a palette down to child widgets; roles a child has set
  // for itself keep their own colours.
  root->setPalette(dark);
}

}  // namespace lumo::InspectorPalette
