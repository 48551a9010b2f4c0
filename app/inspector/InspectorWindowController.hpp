#pragma once
// The Brain Inspector: one window, kept for the life of the process, with the spaces rail
// on the left and the "Facts & Commitments", "Today" and "Egress" pages on the right. It
// only draws the view model and asks before each change; the view model reads and writes.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "kit/ui-models/InspectorViewModel.hpp"

class QSplitter;

namespace lumo {

class InspectorAsker;
class InspectorAuditPage;
class InspectorEgressPage;
class InspectorFactsPage;
class InspectorRail;
class InspectorTabsHost;

class InspectorWindowController final : public QWidget {
  Q_OBJECT
 public:
  explicit InspectorWindowController(std::unique_ptr<InspectorViewModel> viewModel,
                                     QWidget* parent = nullptr);
  ~InspectorWindowController() override;

  // The inspector built last in this process, while it exists.
  static InspectorWindowController* live();

  InspectorViewModel& viewModel() const { return *viewModel_; }
  // Every question goes through the asker; by default the real dialogs.
  void setAsker(std::shared_ptr<InspectorAsker> asker);

  // Re-reads every list and redraws the rail and the three pages.
  void refreshAll();
  // The rail and the pages from the view model's lists as they are.
  void refreshWindow();
  // Shows the window, raised and active.
  void bringForward();
  // Selects an egress row and shows its detail as a click would; others are ignored.
  void previewSelectEgressRow(int row);

  InspectorRail* rail() const { return rail_; }
  InspectorFactsPage* factsTab() const { return factsTab_; }
  InspectorAuditPage* auditTab() const { return auditTab_; }
  InspectorEgressPage* egressTab() const { return egressTab_; }
  InspectorTabsHost* tabsHost() const { return tabsHost_; }
  QSplitter* splitter() const { return splitter_; }

 private:
  static constexpr QSize kOpenSize{1020, 620};
  static constexpr QSize kLeastSize{900, 480};
  static constexpr int kLeastRail = 180, kLeastPages = 480;
  static constexpr int kTitleBar = 32;  // room kept for a frame not yet known
  // `size` bounded by the room the screen leaves the window inside its frame.
  QSize fitted(QSize size) const;
  // The window and its frame inside the screen's available area.
  void fitScreen();
  void buildContent();

  std::unique_ptr<InspectorViewModel> viewModel_;
  InspectorRail* rail_;
  InspectorFactsPage* factsTab_;
  InspectorAuditPage* auditTab_;
  InspectorEgressPage* egressTab_;
  InspectorTabsHost* tabsHost_ = nullptr;
  std::shared_ptr<InspectorAsker> asker_;
  QSplitter* splitter_ = nullptr;
  static QPointer<InspectorWindowController> live_;
};

}  // namespace lumo
