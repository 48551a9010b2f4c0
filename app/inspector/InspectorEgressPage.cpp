/*
 * Shows the view model's egress rows in a table, with a read-only pane below for the payload of
 * the selected entry. Cells are read from viewModel_ when the table asks for them, so table row n
 * is egressRows()[n] and a changed list needs reload(). A selection change runs
 * showSelectedEntry(), which fills the pane and sets the purge button. A purge is confirmed
 * through the asker, handed to the view model, and followed by reload() and showSelectedEntry().
 * The chain verdict is separate: reload() shows the stored one, the verify button asks for a fresh
 * one.
 */
#include "app/inspector/InspectorEgressPage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/inspector/InspectorAsker.hpp"
#include "app/inspector/InspectorChrome.hpp"
#include "app/inspector/InspectorPage.hpp"
#include "app/inspector/InspectorPalette.hpp"
#include "app/island/Palette.hpp"
#include "kit/ui-models/InspectorText.hpp"

namespace lumo {

InspectorEgressPage::InspectorEgressPage(InspectorViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("egressPage"));
  auto* stack = InspectorPage::pageStack(this);

  verifyButton_ = InspectorPage::button(QStringLiteral("Verify chain"), this);
  verifyButton_->setObjectName(QStringLiteral("verifyButton"));
  verifyLabel_ = InspectorPage::label(QString(), InspectorPalette::meta(),
                                      InspectorPalette::secondary(), this);
  verifyLabel_->setObjectName(QStringLiteral("verifyLabel"));
  auto* verifyRow = new QHBoxLayout;
  verifyRow->setSpacing(10);
  verifyRow->addWidget(verifyButton_);
  verifyRow->addWidget(verifyLabel_, 1);
  stack->addLayout(verifyRow);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("egressTable"));
  table_->setMinimumHeight(100);  // a short screen scrolls the rows
  // The three numbers are width, minimum and maximum, so "When" starts at 150 and stays within 130
  // to 180. The order here must match the switch below, which picks a cell's text by column
  // position and not by id.
  model_ = new InspectorTableModel(
      {{"ts", "When", 150, 130, 180},
       {"space", "Space", 110, 80, 160},
       {"allowed", "", 28, 24, 36},
       {"model", "Model", 88, 72, 120},
       {"bytes", "Bytes", 64, 52, 80},
       {"sha", "Content SHA-256", 150, 120, 0}},
      [this] { return static_cast<int>(viewModel_.egressRows().size()); },
      [this](int row, int column) -> InspectorCell {
        // The reference lasts only for this call; the row is looked up again for each cell, so
        // nothing stale is kept after the list changes.
        const EgressRow& r = viewModel_.egressRows()[row];
        const auto q = [](const std::string& s) { return QString::fromStdString(s); };
        const QColor color = InspectorText::egressDimmed(r) ? InspectorPalette::tertiary()
                                                            : InspectorPalette::primary();
        switch (column) {
          case 0:
            return {q(r.entry.ts), InspectorPalette::mono(), color};
          case 1:
            return {q(InspectorText::egressSpace(r)), InspectorPalette::compact(), color};
          case 2:
            return {q(InspectorText::egressAllowed(r)), InspectorPalette::compact(), color};
          case 3:
            return {q(r.entry.model), InspectorPalette::compact(), color};
          case 4:
            return {QString::number(r.entry.byteCount), InspectorPalette::mono(), color};
          default:
            return {q(InspectorText::egressSha(r)), InspectorPalette::mono(), color};
        }
      },
      this);
  // Column 5 is the hash, the one column with a maximum of 0, so it can take up whatever width the
  // others leave.
  InspectorChrome::styleTable(table_, model_, 5);
  stack->addWidget(table_, 1);
  emptyLabel_ = InspectorPage::emptyLabel(QString::fromUtf8(InspectorText::egressEmpty), this);
  // Table and empty label have the same stretch, and reload() shows one and hides the other, so
  // whichever is visible fills the same space.
  stack->addWidget(emptyLabel_, 1);

  detailLabel_ =
      InspectorPage::label(QString::fromUtf8(InspectorText::detailPrompt), InspectorPalette::meta(),
                           InspectorPalette::secondary(), this);
  detailLabel_->setObjectName(QStringLiteral("detailLabel"));
  purgeButton_ = InspectorPage::button(QStringLiteral("Purge this space's payloads…"), this);
  purgeButton_->setObjectName(QStringLiteral("purgeButton"));
  purgeButton_->setEnabled(false);
  auto* detailRow = new QHBoxLayout;
  detailRow->setSpacing(8);
  detailRow->addWidget(detailLabel_, 1);
  detailRow->addWidget(purgeButton_);
  stack->addLayout(detailRow);

  detail_ = new QPlainTextEdit(this);  // plain text only: payloads are captured text
  detail_->setObjectName(QStringLiteral("egressDetail"));
  detail_->setReadOnly(true);
  detail_->setFont(InspectorPalette::mono());
  detail_->setMinimumHeight(60);
  detail_->document()->setDocumentMargin(8);
  QPalette p = detail_->palette();
  p.setColor(QPalette::Base, InspectorPalette::bgElevated());
  p.setColor(QPalette::Text, InspectorPalette::primary());
  detail_->setPalette(p);
  detail_->setFrameShape(QFrame::NoFrame);
  stack->addWidget(detail_);

  connect(verifyButton_, &QPushButton::clicked, this, [this] { refreshVerifyLabel(true); });
  connect(purgeButton_, &QPushButton::clicked, this, [this] { purgeTapped(); });
  // A table view has no selection model until a model is set on it, so this must stay after
  // styleTable() has been given both.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { showSelectedEntry(); });
  reload();
}

// Puts the page back to its unselected look: prompt text, empty pane, purge off. The model may
// keep the selected row through this, so a caller that wants its detail back has to call
// showSelectedEntry() afterwards, as purgeTapped() does.
void InspectorEgressPage::reload() {
  model_->reload(table_);
  const bool empty = viewModel_.egressRows().empty();
  emptyLabel_->setVisible(empty);
  table_->setVisible(!empty);
  detail_->setPlainText(QString());
  detailLabel_->setText(QString::fromUtf8(InspectorText::detailPrompt));
  purgeButton_->setEnabled(false);
  refreshVerifyLabel(false);
}

void InspectorEgressPage::refreshVerifyLabel(bool fresh) {
  // With no rows there is no verdict to show, so the label is blank and the view model is not
  // asked, even when `fresh` is true.
  if (viewModel_.egressRows().empty()) {
    verifyLabel_->clear();
    return;
  }
  const bool verified = fresh ? viewModel_.verifyEgressChain() : viewModel_.egressVerdict();
  verifyLabel_->setText(QString::fromStdString(InspectorText::verdict(verified)));
  InspectorPage::setColor(verifyLabel_,
                          verified ? InspectorPalette::secondary() : Palette::amber());
}

// Returns a copy, so the caller can hold the entry across a dialog or a purge that changes the
// list. The range check covers a list that has shrunk since the table last read it: with 3 rows
// left, a selected row 3 gives nullopt.
std::optional<EgressRow> InspectorEgressPage::selectedRow() const {
  const auto picked = table_->selectionModel()->selectedRows();
  if (picked.isEmpty()) return std::nullopt;
  const int row = picked.first().row();
  if (row < 0 || row >= static_cast<int>(viewModel_.egressRows().size())) return std::nullopt;
  return viewModel_.egressRows()[row];
}

void InspectorEgressPage::showSelectedEntry() {
  const auto row = selectedRow();
  if (!row) {
    purgeButton_->setEnabled(false);
    return;
  }
  // Purging works by space, so an entry without one leaves the button off.
  purgeButton_->setEnabled(row->entry.space.has_value());
  detailLabel_->setText(QString::fromStdString(InspectorText::egressDetailLabel(*row)));
  const SidecarPayload payload = viewModel_.payload(row->entry);
  // The disk is asked about only when the payload lookup says not found; for other results onDisk
  // is false without a check.
  const bool onDisk =
      std::holds_alternative<SidecarNotFound>(payload) && viewModel_.sidecarOnDisk(row->entry);
  detail_->setPlainText(
      QString::fromStdString(InspectorText::payloadDetail(*row, payload, onDisk)));
}

void InspectorEgressPage::selectRow(int row) {
  if (row < 0 || row >= static_cast<int>(viewModel_.egressRows().size())) return;
  table_->selectionModel()->setCurrentIndex(
      model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Selecting a row that is already selected emits no selectionChanged, so the detail is filled
  // here directly as well.
  showSelectedEntry();
}

void InspectorEgressPage::purgeTapped() {
  const auto row = selectedRow();
  if (!row || !row->entry.space || !asker_) return;
  // Refers into the local copy of the row, so it stays valid while the dialog is up.
  const std::string& space = *row->entry.space;
  if (!asker_->confirm(InspectorText::purgeMessage(space), InspectorText::purgeInfo(space),
                       "Purge"))
    return;
  viewModel_.purgeEgress(row->entry);
  reload();
  // reload() has just emptied the pane and turned the button off; this fills both again from the
  // row still selected, if there is one.
  showSelectedEntry();
}

}  // namespace lumo
