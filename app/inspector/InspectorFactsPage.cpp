/*
 * Lists the facts of the view model and lets the user search them, set the space's cloud policy,
 * and edit, delete or refile the selected one. Each action takes a copy of the selected fact, asks
 * through the asker, calls the view model, then reloads the page and calls onMutated. Deleting a
 * commitment differs: its job runs on forgetThread_, and the rest happens in forgetEnded() back on
 * the page's own thread. While the view model reports forgetting(), updateButtons() keeps edit,
 * delete and refile off. Without an asker those three do nothing.
 */
#include "app/inspector/InspectorFactsPage.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include "app/inspector/InspectorAsker.hpp"
#include "app/inspector/InspectorChrome.hpp"
#include "app/inspector/InspectorPage.hpp"
#include "app/inspector/InspectorPalette.hpp"
#include "kit/ui-models/InspectorChoices.hpp"
#include "kit/ui-models/InspectorText.hpp"

namespace lumo {

namespace {

// Reads the string as UTF-8, which is what fromStdString expects.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

InspectorFactsPage::InspectorFactsPage(InspectorViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("factsPage"));
  auto* stack = InspectorPage::pageStack(this);

  header_ = InspectorPage::label(QString(), InspectorPalette::compactBold(),
                                 InspectorPalette::primary(), this);
  header_->setObjectName(QStringLiteral("factsHeader"));
  sealedGlyph_ = new QLabel(this);
  sealedGlyph_->setObjectName(QStringLiteral("sealedGlyph"));
  sealedGlyph_->setAccessibleName(QStringLiteral("sealed"));
  sealedGlyph_->setPixmap(InspectorChrome::lockIcon(InspectorPalette::sealed()).pixmap(12, 12));
  sealedGlyph_->setFixedSize(12, 12);
  sealedGlyph_->hide();
  policyPopup_ = new QComboBox(this);
  policyPopup_->setObjectName(QStringLiteral("policyPopup"));
  policyPopup_->setAccessibleName(QStringLiteral("Cloud policy"));
  policyPopup_->setFont(InspectorPalette::compact());
  // Items go in by policyOrder(), so popup index i stands for order[i]; reload() and
  // policyChanged() both rely on that. The unqualified label() here takes a CloudPolicy and is not
  // InspectorPage::label().
  for (CloudPolicy policy : InspectorText::policyOrder()) policyPopup_->addItem(q(label(policy)));
  auto* headerRow = new QHBoxLayout;
  headerRow->setSpacing(6);
  headerRow->addWidget(sealedGlyph_);
  headerRow->addWidget(header_, 1);
  headerRow->addSpacing(10);
  headerRow->addWidget(policyPopup_);
  stack->addLayout(headerRow);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QString::fromUtf8(InspectorText::searchPlaceholder));
  search_->setAccessibleName(QStringLiteral("Search facts and commitments"));
  search_->setFont(InspectorPalette::compact());
  search_->setMinimumWidth(220);
  search_->setFixedHeight(28);
  search_->setClearButtonEnabled(true);
  stack->addWidget(search_);
  stack->addWidget(InspectorPage::separator(this));

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("factsTable"));
  table_->setMinimumHeight(120);  // a short screen scrolls the rows
  model_ = new InspectorTableModel(
      {{"description", "Description", 260, 140, 0},
       {"direction", "Owed", 78, 72, 92},
       {"due", "Due", 108, 104, 124},
       {"source", "Source", 96, 90, 120},
       {"provenance", "Evidence", 160, 140, 280}},
      [this] { return static_cast<int>(viewModel_.facts().size()); },
      [this](int row, int column) -> InspectorCell {
        const FactRow& f = viewModel_.facts()[row];
        // A memory-only line has its description dimmed like the other columns, which sets it
        // apart from commitments.
        const bool memoryOnly = f.kind == FactRow::Kind::memoryOnly;
        const QColor dim = InspectorPalette::secondary();
        switch (column) {
          case 0:
            return {q(InspectorText::factDescription(f)), InspectorPalette::compact(),
                    memoryOnly ? dim : InspectorPalette::primary()};
          case 1:
            return {q(InspectorText::factDirection(f)), InspectorPalette::meta(), dim};
          case 2:
            return {q(InspectorText::factDue(f)), InspectorPalette::mono(), dim};
          case 3:
            return {q(InspectorText::factSource(f)), InspectorPalette::meta(), dim};
          default:
            return {q(InspectorText::factProvenance(f)), InspectorPalette::meta(), dim};
        }
      },
      this);
  // Column 0, the description, has no maximum and so takes up the width changes.
  InspectorChrome::styleTable(table_, model_, 0);
  stack->addWidget(table_, 1);
  emptyLabel_ = InspectorPage::emptyLabel(QString::fromUtf8(InspectorText::factsEmpty), this);
  stack->addWidget(emptyLabel_, 1);

  editButton_ = InspectorPage::button(QStringLiteral("Edit…"), this);
  editButton_->setObjectName(QStringLiteral("editButton"));
  deleteButton_ = InspectorPage::button(QStringLiteral("Delete"), this);
  deleteButton_->setObjectName(QStringLiteral("deleteButton"));
  refileButton_ = InspectorPage::button(QStringLiteral("Refile…"), this);
  refileButton_->setObjectName(QStringLiteral("refileButton"));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(editButton_);
  buttons->addWidget(deleteButton_);
  buttons->addWidget(refileButton_);
  buttons->addStretch(1);
  forgetStatus_ =
      InspectorPage::label(QString::fromUtf8(InspectorText::forgetting), InspectorPalette::meta(),
                           InspectorPalette::secondary(), this);
  forgetStatus_->setObjectName(QStringLiteral("forgetStatus"));
  forgetStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  forgetStatus_->hide();
  buttons->addWidget(forgetStatus_, 1);
  stack->addLayout(buttons);

  connect(search_, &QLineEdit::textChanged, this, [this] { searchChanged(); });
  // activated fires only when the user picks an item, not when reload() sets the index, so showing
  // a space's policy does not write it back.
  connect(policyPopup_, &QComboBox::activated, this, [this](int i) { policyChanged(i); });
  connect(editButton_, &QPushButton::clicked, this, [this] { editSelected(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteSelected(); });
  connect(refileButton_, &QPushButton::clicked, this, [this] { refileSelected(); });
  // The selection model exists only once the table has its model, so this connection follows
  // styleTable(). The reload() below comes last because it touches nearly every widget made above.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { updateButtons(); });
  reload();
}

InspectorFactsPage::~InspectorFactsPage() {
  // Destroying a std::thread that is still joinable ends the program, and the running job uses
  // this page, so the destructor blocks until the thread is done.
  if (forgetThread_.joinable()) forgetThread_.join();
}

// Re-reads the table, then derives the header, lock, policy popup and buttons from the view model.
// It is called after each change made here and on every change of the search text, so it must not
// itself write to the view model.
void InspectorFactsPage::reload() {
  model_->reload(table_);
  const auto& selected = viewModel_.selectedSpace();
  header_->setText(q(InspectorText::factsHeader(selected, viewModel_.spaces())));
  bool sealed = false;
  // Stands when no space is selected; the popup is disabled then, so the index is display only.
  int policyIndex = 1;
  if (selected) {
    for (const auto& row : viewModel_.spaces()) {
      if (row.id != *selected) continue;
      sealed = row.sealed();
      const auto& order = InspectorText::policyOrder();
      // Turns the policy into its place in the popup: a policy found third in the order gives
      // index 2.
      policyIndex =
          static_cast<int>(std::find(order.begin(), order.end(), row.policy) - order.begin());
    }
  }
  InspectorPage::setColor(header_,
                          sealed ? InspectorPalette::secondary() : InspectorPalette::primary());
  sealedGlyph_->setVisible(sealed);
  {
    // Held only for this block, so the popup signals again as soon as its state is set.
    const QSignalBlocker quiet(policyPopup_);
    policyPopup_->setEnabled(selected.has_value());
    policyPopup_->setCurrentIndex(policyIndex);
  }
  const bool empty = viewModel_.facts().empty();
  emptyLabel_->setVisible(empty);
  table_->setVisible(!empty);
  updateButtons();
}

// Returns a copy, so an action can go on using the fact after a dialog or after the list is read
// again. A row outside the current list, possible when the list changed before the table was
// reloaded, counts as no selection.
std::optional<FactRow> InspectorFactsPage::selectedFact() const {
  const auto picked = table_->selectionModel()->selectedRows();
  if (picked.isEmpty()) return std::nullopt;
  const int row = picked.first().row();
  if (row < 0 || row >= static_cast<int>(viewModel_.facts().size())) return std::nullopt;
  return viewModel_.facts()[row];
}

void InspectorFactsPage::updateButtons() {
  const auto fact = selectedFact();
  // Editing and refiling also depend on the fact itself, while deleting needs only a selection.
  // All three wait for a running forget, whose status text shows exactly while they are held back.
  const bool idle = !viewModel_.forgetting();
  editButton_->setEnabled(idle && fact && fact->editable());
  refileButton_->setEnabled(idle && fact && fact->refileable());
  deleteButton_->setEnabled(idle && fact.has_value());
  forgetStatus_->setVisible(!idle);
}

void InspectorFactsPage::searchChanged() {
  // The filter lives in the view model, so reload() is enough to show the matches. Nothing stored
  // changes, hence no onMutated.
  viewModel_.setSearchText(search_->text().toStdString());
  reload();
}

void InspectorFactsPage::policyChanged(int index) {
  const auto& space = viewModel_.selectedSpace();
  const auto& order = InspectorText::policyOrder();
  // Qt uses -1 for no item, and the index goes straight into order[], so both ends are checked.
  if (!space || index < 0 || index >= static_cast<int>(order.size())) return;
  viewModel_.setCloudPolicy(*space, order[index]);
  if (onMutated) onMutated();
}

void InspectorFactsPage::editSelected() {
  // The row is taken before the dialog: timers keep running while it is up.
  const auto fact = selectedFact();
  if (!fact || !fact->editable() || !asker_) return;
  const auto typed = asker_->askText(InspectorText::editMessage, InspectorText::editInfo,
                                     fact->description, "Save");
  // No text means the dialog was dismissed; an empty result from editedWording() likewise leaves
  // the fact as it was and skips the reload.
  if (!typed) return;
  const auto wording = InspectorText::editedWording(*typed, fact->description);
  if (!wording) return;
  // The fact is named by its space and its old description, which is why the copy taken before the
  // dialog is used here.
  viewModel_.editFact(fact->space, fact->description, *wording);
  reload();
  if (onMutated) onMutated();
}

void InspectorFactsPage::deleteSelected() {
  const auto fact = selectedFact();
  if (!fact || !asker_) return;
  // One forget at a time: forgetThread_ is a single member, and assigning to a std::thread that is
  // still joinable ends the program.
  if (viewModel_.forgetting()) return;
  if (!asker_->confirm(InspectorText::deleteMessage, InspectorText::deleteInfo, "Forget")) return;
  if (fact->kind == FactRow::Kind::memoryOnly) {  // one file, rewritten at once
    viewModel_.deleteFact(*fact);
    reload();
    if (onMutated) onMutated();
    return;
  }
  // A commitment's forget scrubs every snapshot too: it runs on a thread of its own while
  // the window goes on, saying so, and the lists follow when it ends.
  auto job = viewModel_.beginForget(*fact);
  if (!job) return;
  // Called before the thread starts, so the buttons and the status text follow forgetting() from
  // the outset.
  updateButtons();
  // The page outlives the thread (its destructor joins it), so the queued call finds it.
  forgetThread_ = std::thread([this, job = std::move(*job), runner = forgetRunner] {
    const std::function<void()> run = [&job] { job(); };
    // An exception leaving a thread's function ends the program, and it would also skip the call
    // below that finishes the forget.
    try {
      runner ? runner(run) : run();
    } catch (...) {
      // The ops report failures as results; anything else still ends the forget here.
    }
    // Widgets may be touched only on their own thread, so forgetEnded() is queued to the page's
    // event loop and not called here.
    QMetaObject::invokeMethod(
        this, [this] { forgetEnded(); }, Qt::QueuedConnection);
  });
}

void InspectorFactsPage::forgetEnded() {
  // The thread has little left to do after queuing this call, so the join is brief. It leaves
  // forgetThread_ empty, ready for the next forget, and comes before endForget() allows one.
  if (forgetThread_.joinable()) forgetThread_.join();
  viewModel_.endForget();
  reload();
  if (onMutated) onMutated();
}

void InspectorFactsPage::refileSelected() {
  const auto fact = selectedFact();
  if (!fact || !fact->refileable() || !asker_) return;
  // The fact's present space is passed along with the list so that the choices can be worked out
  // relative to it. With no candidates there is nothing to ask.
  const auto candidates = InspectorChoices::candidates(viewModel_.spaces(), fact->space);
  if (candidates.empty()) return;
  std::vector<std::string> titles;
  // Titles keep the order of the candidates, so the answer indexes both: a choice of 1 refiles to
  // candidates[1].id.
  for (const auto& c : candidates) titles.push_back(c.title);
  const auto chosen =
      asker_->choose(InspectorText::refileMessage, InspectorText::refileInfo, titles, "Refile");
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(candidates.size())) return;
  viewModel_.refileFact(*fact, candidates[*chosen].id);
  reload();
  if (onMutated) onMutated();
}

}  // namespace lumo
