// Before any Qt header: kit headers name parameters "signals".
#include "kit/ui-models/DayCardComposer.hpp"

#include "app/cards/OpenNudges.hpp"

#include <QFutureWatcher>
#include <QtConcurrent>
#include <filesystem>

namespace lumo {

namespace {

// What the nudges are read from, as one comparable text: the day, the settings the rules
// read, and the name, size and change time of every file of the agent folder and of each
// space's folder. A few hundred stats against a read of every commitment.
std::string inputStamp(const Workspace& workspace, const std::string& today, std::int64_t nudgeDays,
                       const std::vector<std::string>& aliases, int staleDays) {
  std::string stamp = today + "|" + std::to_string(nudgeDays) + "|" + std::to_string(staleDays);
  for (const auto& alias : aliases) stamp += "|" + alias;
  namespace fs = std::filesystem;
  const auto add = [&](const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code statError;
      const auto status = it->status(statError);
      if (statError || !fs::is_regular_file(status)) continue;
      const auto size = it->file_size(statError);
      const auto time = it->last_write_time(statError).time_since_epoch().count();
      stamp += "\n" + it->path().string() + " " + std::to_string(size) + " " + std::to_string(time);
    }
  };
  add(workspace.agentDir());
  std::error_code ec;
  for (fs::directory_iterator it(workspace.spacesDir(), ec), end; !ec && it != end;
       it.increment(ec)) {
    stamp += "\n" + it->path().string();
    add(it->path());
  }
  return stamp;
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
          NotchWiring::add(out.nudges, {n.space, n.company, n.clause, n.urgency});
        out.pushWorthy = static_cast<int>(ProactiveEngine::pushWorthy(nudges).size());
        return out;
      }));
}

}  // namespace lumo
