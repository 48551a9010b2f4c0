/*
 * Shows one page at a time under a centred row of segment buttons. Button ids, segments_ and the
 * stacked pages share one index, so a click's id leads straight to its page. The constructor
 * builds the three together, and installPage() then does the switching.
 */
#include "app/inspector/InspectorTabsHost.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/inspector/InspectorPage.hpp"
#include "app/inspector/InspectorPalette.hpp"

namespace lumo {

InspectorTabsHost::InspectorTabsHost(const std::vector<std::pair<QString, QWidget*>>& pages,
                                     QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), content_(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("tabsHost"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, InspectorPalette::bg());
  setPalette(p);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 0);
  layout->setSpacing(12);

  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  // This stretch and its twin after the loop keep the segments centred.
  segments->addStretch(1);
  group_->setExclusive(true);
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
    auto* segment = new QToolButton(this);
    segment->setObjectName(QStringLiteral("segment%1").arg(i));
    // A lone "&" would mark a shortcut letter and vanish ("Facts & Commitments").
    segment->setText(QString(pages[i].first).replace('&', QStringLiteral("&&")));
    segment->setCheckable(true);
    segment->setFont(InspectorPalette::compact());
    segment->setFixedHeight(28);
    segment->setMinimumWidth(80);
    segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
    segment->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid rgba(255,255,255,28); padding: 0 14px;"
                       " background: transparent; color: rgba(255,255,255,235); }"
                       "QToolButton:checked { background: rgba(255,255,255,36); }"));
    group_->addButton(segment, i);
    segments->addWidget(segment);
    segments_.push_back(segment);
    // The stack becomes the page's parent and so deletes it.
    content_->addWidget(pages[i].second);
  }
  segments->addStretch(1);
  layout->addLayout(segments);
  layout->addWidget(InspectorPage::separator(this));
  layout->addWidget(content_, 1);
  if (!segments_.empty()) segments_[0]->setChecked(true);
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { installPage(id); });
  // setChecked() above does not emit idClicked, so the first page is installed by hand. With no
  // pages installPage() returns early.
  installPage(0);
}

// Switches the page and records it but leaves the buttons alone: the click, or the constructor at
// the start, has already checked the segment.
void InspectorTabsHost::installPage(int index) {
  if (index < 0 || index >= content_->count()) return;
  selected_ = index;
  content_->setCurrentIndex(index);
}

// Gives null for an index outside the pages, so callers have to check the result.
QToolButton* InspectorTabsHost::segment(int index) const {
  if (index < 0 || index >= pageCount()) return nullptr;
  return segments_[index];
}

}  // namespace lumo
