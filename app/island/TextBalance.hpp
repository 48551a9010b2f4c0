#pragma once
// Wrapped titles whose lines are of even length: a title wrapped at its full width leaves
// one word alone on its last line.
#include <QFont>
#include <QString>

namespace lumo {

// The narrowest width at which `text` wraps into as few lines as at `width`.
int balancedWidth(const QString& text, const QFont& font, int width);

}  // namespace lumo
