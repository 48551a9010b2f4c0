// The batch distillation's wiring: the kit's distill commands run on a worker; what they
// show and count comes back to the main thread.
#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/AppDelegate.hpp"
#include "app/distill/DesktopSelectionReader.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/shell/DistillCommands.hpp"

namespace lumo {

namespace {

// The delegate as the distill commands see it from their worker: the blind switch and
// the provider as they stood when the command started; notices and the glyph's counter
// posted back to the main thread.
class QueuedDistillHost final : public DistillHost {
 public:
  QueuedDistillHost(QPointer<AppDelegate> app, bool blinded, ModelProviderPtr provider)
      : app_(std::move(app)), blinded_(blinded), provider_(std::move(provider)) {}

  bool blinded() const override { return blinded_; }
  // A notice that arrives once the operator blinded the assistant is dropped.
  bool showToast(const std::string& text, int seconds) override {
    post([text, seconds](AppDelegate& app) {
      if (!app.blinded()) app.showToast(text, seconds);
    });
    return true;
  }
  void distillStarted() override {
    post([](AppDelegate& app) {
      ++app.batchDistillInFlight;
      ++app.distillInFlight;
      app.eyeError = false;
      app.refreshEye();
    });
  }
  void distillFinished() override {
    post([](AppDelegate& app) {
      app.batchDistillInFlight = std::max(0, app.batchDistillInFlight - 1);
      app.distillInFlight = std::max(0, app.distillInFlight - 1);
      app.refreshEye();
    });
  }
  ModelProviderPtr provider() override { return provider_; }

 private:
  template <class Change>
  void post(Change change) {
    QMetaObject::invokeMethod(
        qApp,
        [app = app_, change] {
          if (app) change(*app);
        },
        Qt::QueuedConnection);
  }

  QPointer<AppDelegate> app_;
  bool blinded_;
  ModelProviderPtr provider_;
};

}  // namespace

void AppDelegate::runDistill(bool announce, std::function<void()> done) {
  QPointer<AppDelegate> self(this);
  auto host = std::make_shared<QueuedDistillHost>(
      self, blinded_, ProviderRegistry::pickForFeature(modelProviders()));
  (void)QtConcurrent::run([host, workspace = workspace_, announce, self, done = std::move(done)] {
    DistillCommands::runDistill(*host, workspace, announce);
    QMetaObject::invokeMethod(
        qApp,
        [self, done] {
          if (self && done) done();
        },
        Qt::QueuedConnection);
  });
}

void AppDelegate::captureSelection() {
  QPointer<AppDelegate> self(this);
  auto host = std::make_shared<QueuedDistillHost>(
      self, blinded_, ProviderRegistry::pickForFeature(modelProviders()));
  DesktopSelectionReader reader([this] { return inserter().currentTarget(); });
  auto capture = DistillCommands::beginCapture(*host, reader, workspace_, prior);
  if (!capture) return;
  (void)QtConcurrent::run([host, workspace = workspace_, capture = std::move(*capture)] {
    DistillCommands::finishCapture(*host, workspace, capture);
  });
}

void AppDelegate::distillNow() {
  showToast("Reading your day…", 2);
  runDistill(true);
}

}  // namespace lumo
