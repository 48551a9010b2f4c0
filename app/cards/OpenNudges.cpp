// Before any Qt header: kit headers name parameters "signals".
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/DaySourceFiles.hpp"

#include "app/cards/OpenNudges.hpp"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace lumo {

namespace {

// What the nudges are read from, as one comparable text: the day, the settings the rules
// read, and the stamps of the files they are read from. A few hundred stats against a read
// of every commitment.
std::string inputStamp(const Workspace& workspace, const std::string& today, std::int64_t nudgeDays,
                       const std::vector<std::string>& aliases, int staleDays) {
  std::string stamp = today + "|" + std::to_string(nudgeDays) + "|" + std::to_string(staleDays);
  for (const auto& alias : aliases) stamp += "|" + alias;
  return stamp + "\n" + DaySourceFiles::stamp(workspace);
}

}  // namespace

OpenNudges::OpenNudges(Workspace workspace, Defaults& defaults, const Clock& clock, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), defaults_(defaults), clock_(clock) {}

BriefNudges OpenNudges::nudgesNow() const {
  if (nudges_.lines.empty()) return nudges_;
  return NotchWiring::withoutSettled(nudges_,
                                     Settlements::readNow(workspace_, localDayKey(clock_.now())));
}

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
    bool changed = false;
    if (!counted.unchanged) {
      ++reads_;
      changed = !read_ || counted.pushWorthy != pushWorthy_ || counted.nudges != nudges_;
      nudges_ = std::move(counted.nudges);
      pushWorthy_ = counted.pushWorthy;
      stamp_ = std::move(counted.stamp);
      read_ = true;
    }
    running_ = false;
    // Files changed while it read: the next read sees them.
    if (again_) start();
    landing_ = true;
    emit landed(changed);
    landing_ = false;
  });
  watcher->setFuture(QtConcurrent::run(
      [workspace = workspace_, waiting = WaitingOnConfig::fromDefaults(defaults_),
       aging = AgingConfig::fromDefaults(defaults_), now = clock_.now(), last = stamp_] {
        Counted out;
        out.stamp = inputStamp(workspace, localDayKey(now), waiting.nudgeAfterDays,
                               waiting.operatorAliases, aging.staleAfterDays);
        if (!last.empty() && out.stamp == last) {
          out.unchanged = true;
          return out;
        }
        const auto sources = DaySources::read(workspace, waiting, aging, now);
        const auto nudges = DayCardComposer::currentNudges(sources);
        for (const auto& n : nudges)
          NotchWiring::add(out.nudges, {n.space, n.company, n.clause, n.urgency, n.description});
        out.pushWorthy = static_cast<int>(ProactiveEngine::pushWorthy(nudges).size());
        return out;
      }));
}

}  // namespace lumo
