#include "app/inspector/InspectorAuditPage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/inspector/InspectorAsker.hpp"
#include "app/inspector/InspectorChrome.hpp"
#include "app/inspector/InspectorPage.hpp"
#include "app/inspector/InspectorPalette.hpp"
#include "kit/ui-models/InspectorText.hpp"

namespace lumo {

InspectorAuditPage::InspectorAuditPage(InspectorViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("auditPage"));
  auto* stack = InspectorPage::pageStack(this);
  summary_ = InspectorPage::label(QString(), InspectorPalette::meta(),
                                  InspectorPalette::secondary(), this);
  summary_->setObjectName(QStringLiteral("auditSummary"));
  stack->addWidget(summary_);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("auditTable"));
  table_->setMinimumHeight(120);  // a short screen scrolls the rows
  model_ = new InspectorTableModel(
      {{"time", "Time", 120, 110, 140},
       {"dur", "Dur", 48, 44, 60},
       {"quality", "", 28, 24, 32},
       {"space", "Context", 110, 80, 160},
       {"app", "App", 100, 72, 140},
       {"title", "Window", 240, 120, 0}},
      [this] { return static_cast<int>(viewModel_.auditRows().size()); },
      [this](int row, int column) -> InspectorCell {
        const AuditRow& r = viewModel_.auditRows()[row];
        const auto q = [](const std::string& s) { return QString::fromStdString(s); };
        const QColor secondary = InspectorPalette::secondary();
        const QColor primary = InspectorPalette::primary();
        switch (column) {
          case 0:
            return {q(InspectorText::auditTime(r)), InspectorPalette::mono(), secondary};
          case 1:
            return {q(InspectorText::auditDuration(r)), InspectorPalette::mono(), secondary};
          case 2:
            return {q(r.quality), InspectorPalette::compact(), secondary};
          case 3:
            return {q(InspectorText::auditSpace(r)), InspectorPalette::compact(),
                    r.space ? primary : InspectorPalette::tertiary()};
          case 4:
            return {q(r.appName), InspectorPalette::compact(), primary};
          default:
            return {q(r.title.value_or("")), InspectorPalette::compact(), primary};
        }
      },
      this);
  InspectorChrome::styleTable(table_, model_, 5);
  stack->addWidget(table_, 1);
  emptyLabel_ = InspectorPage::emptyLabel(QString::fromUtf8(InspectorText::auditEmpty), this);
  stack->addWidget(emptyLabel_, 1);

  forgetButton_ = InspectorPage::button(QStringLiteral("Forget this run"), this);
  forgetButton_->setObjectName(QStringLiteral("forgetRunButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(forgetButton_);
  buttons->addStretch(1);
  stack->addLayout(buttons);

  connect(forgetButton_, &QPushButton::clicked, this, [this] { forgetSelected(); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { updateButtons(); });
  reload();
}

void InspectorAuditPage::reload() {
  model_->reload(table_);
  const auto& rows = viewModel_.auditRows();
  emptyLabel_->setVisible(rows.empty());
  table_->setVisible(!rows.empty());
  summary_->setText(
      QString::fromStdString(InspectorText::auditSummary(viewModel_.auditDay(), rows)));
  updateButtons();
}

std::optional<AuditRow> InspectorAuditPage::selectedRun() const {
  const auto picked = table_->selectionModel()->selectedRows();
  if (picked.isEmpty()) return std::nullopt;
  const int row = picked.first().row();
  if (row < 0 || row >= static_cast<int>(viewModel_.auditRows().size())) return std::nullopt;
  return viewModel_.auditRows()[row];
}

void InspectorAuditPage::updateButtons() { forgetButton_->setEnabled(selectedRun().has_value()); }

void InspectorAuditPage::forgetSelected() {
  const auto run = selectedRun();
  if (!run || !asker_) return;
  if (!asker_->confirm(InspectorText::forgetRunMessage, InspectorText::forgetRunInfo, "Forget"))
    return;
  viewModel_.forgetRun(*run);
  reload();
}

}  // namespace lumo
