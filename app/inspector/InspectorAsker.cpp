#include "app/inspector/InspectorAsker.hpp"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/inspector/InspectorFocusRing.hpp"
#include "app/inspector/InspectorPalette.hpp"

namespace lumo {
namespace {

QLabel* plain(const std::string& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // names and wording are captured text
  label->setText(QString::fromStdString(text));
  label->setFont(font);
  label->setWordWrap(true);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

// Runs the dialog with `accessory` (may be null) under the message; true on confirm. With
// no `cancellable`, the one button closes it (Esc too).
bool run(const std::string& message, const std::string& info, const std::string& confirmTitle,
         QWidget* accessory, QDialog& dialog, bool cancellable = true) {
  dialog.setObjectName(QStringLiteral("inspectorDialog"));
  dialog.setWindowTitle(QStringLiteral("Lumo"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumWidth(380);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(10);
  QFont bold = InspectorPalette::compactBold();
  layout->addWidget(plain(message, bold, InspectorPalette::primary(), &dialog));
  layout->addWidget(plain(info, InspectorPalette::meta(), InspectorPalette::secondary(), &dialog));
  if (accessory) layout->addWidget(accessory);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  if (cancellable) {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  }
  auto* ok = new QPushButton(QString::fromStdString(confirmTitle), &dialog);
  ok->setObjectName(QStringLiteral("confirm"));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  InspectorPalette::apply(&dialog);
  new InspectorFocusRing(&dialog);
  if (accessory) {
    // The field or list answers the question the dialog asks: that is its name.
    if (accessory->accessibleName().isEmpty())
      accessory->setAccessibleName(QString::fromStdString(message));
    accessory->setFocus();
  }
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool DialogInspectorAsker::confirm(const std::string& message, const std::string& info,
                                   const std::string& confirmTitle) {
  QDialog dialog(parent_);
  return run(message, info, confirmTitle, nullptr, dialog);
}

std::optional<std::string> DialogInspectorAsker::askText(const std::string& message,
                                                         const std::string& info,
                                                         const std::string& initial,
                                                         const std::string& confirmTitle) {
  QDialog dialog(parent_);
  auto* field = new QLineEdit(QString::fromStdString(initial), &dialog);
  field->setObjectName(QStringLiteral("text"));
  field->setFixedSize(320, 24);
  field->selectAll();
  if (!run(message, info, confirmTitle, field, dialog)) return std::nullopt;
  return field->text().toStdString();
}

std::optional<int> DialogInspectorAsker::choose(const std::string& message, const std::string& info,
                                                const std::vector<std::string>& titles,
                                                const std::string& confirmTitle) {
  QDialog dialog(parent_);
  auto* list = new QComboBox(&dialog);
  list->setObjectName(QStringLiteral("choice"));
  list->setFixedSize(240, 24);
  for (const auto& title : titles) list->addItem(QString::fromStdString(title));
  if (!run(message, info, confirmTitle, list, dialog)) return std::nullopt;
  const int index = list->currentIndex();
  if (index < 0 || index >= static_cast<int>(titles.size())) return std::nullopt;
  return index;
}

void DialogInspectorAsker::tell(const std::string& message, const std::string& info) {
  QDialog dialog(parent_);
  run(message, info, "OK", nullptr, dialog, false);
}

}  // namespace lumo
