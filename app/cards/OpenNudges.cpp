// Before any Qt header: kit headers name parameters "signals".
#include "kit/ui-models/DayCardComposer.hpp"

#include "app/cards/OpenNudges.hpp"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace lumo {

namespace {

bool sameLines(const std::vector<NudgeLine>& a, const std::vector<NudgeLine>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const NudgeLine& x, const NudgeLine& y) {
                      return x.urgency == y.urgency && x.space == y.space &&
                             x.company == y.company && x.clause == y.clause;
                    });
}

}  // namespace

OpenNudges::OpenNudges(Workspace workspace, Defaults& defaults, const Clock& clock, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), defaults_(defaults), clock_(clock) {}

void OpenNudges::refresh() {
  if (landing_) return;
  if (running_) {
    again_ = true;
    return;
  }
  start();
}

void OpenNudges::start() {
  running_ = true;
  again_ = false;
  auto* watcher = new QFutureWatcher<Counted>(this);
  connect(watcher, &QFutureWatcher<Counted>::finished, this, [this, watcher] {
    watcher->deleteLater();
    Counted counted = watcher->result();
    const bool changed =
        !read_ || counted.pushWorthy != pushWorthy_ || !sameLines(counted.lines, lines_);
    lines_ = std::move(counted.lines);
    pushWorthy_ = counted.pushWorthy;
    read_ = true;
    running_ = false;
    // Files changed while it read: the next read sees them.
    if (again_) start();
    landing_ = true;
    emit landed(changed);
    landing_ = false;
  });
  watcher->setFuture(
      QtConcurrent::run([workspace = workspace_, waiting = WaitingOnConfig::fromDefaults(defaults_),
                         aging = AgingConfig::fromDefaults(defaults_), now = clock_.now()] {
        const auto sources = DaySources::read(workspace, waiting, aging, now);
        const auto nudges = DayCardComposer::currentNudges(sources);
        Counted out;
        out.lines.reserve(nudges.size());
        for (const auto& n : nudges) out.lines.push_back({n.space, n.company, n.clause, n.urgency});
        out.pushWorthy = static_cast<int>(ProactiveEngine::pushWorthy(nudges).size());
        return out;
      }));
}

}  // namespace lumo
