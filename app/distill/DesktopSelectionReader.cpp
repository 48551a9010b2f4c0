#include "app/distill/DesktopSelectionReader.hpp"

#include <unistd.h>

#include <future>
#include <memory>

#include "app/platform/atspi/AtSpiNode.hpp"
#include "app/platform/atspi/AtSpiReader.hpp"
#include "app/platform/atspi/AtSpiWorker.hpp"

namespace lumo {

DesktopSelectionReader::DesktopSelectionReader(std::function<std::optional<InsertTarget>()> front)
    : front_(std::move(front)) {}

std::optional<FrontWindow> DesktopSelectionReader::frontWindow() {
  const auto target = front_();
  pid_ = 0;
  if (!target) return std::nullopt;
  pid_ = target->pid.value_or(0);
  return FrontWindow::of(*target);
}

std::optional<std::string> DesktopSelectionReader::selectedText() {
  // Our own windows answer on this (waiting) thread: they would only time out.
  if (pid_ <= 0 || pid_ == static_cast<int>(::getpid())) return std::nullopt;
  // Shared with the worker, which may finish after we stopped waiting.
  auto result = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = result->get_future();
  AtSpiWorker::shared().post([result, pid = pid_] {
    AtSpiReader reader(pid, AtSpiBudget::lasting(readBudget));
    result->set_value(reader.focusedSelectedText());
  });
  if (future.wait_for(longestWait) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace lumo
