#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include "kit/hands/Inserter.hpp"
#include "kit/shell/DistillCommands.hpp"

namespace lumo {

// "Remember this selection" on the desktop: the front window and its focused field as the
// typist sees them (so a field it may not write is one it may not read), and the
// selection of that field read over the accessibility bus. Main thread.
class DesktopSelectionReader final : public SelectionReader {
 public:
  // `front`: the front application with its window title and focused subrole.
  explicit DesktopSelectionReader(std::function<std::optional<InsertTarget>()> front);

  std::optional<FrontWindow> frontWindow() override;
  // The selection in the window last answered by frontWindow(); never our own process.
  std::optional<std::string> selectedText() override;

  // What one selection read may spend on the bus, and how long the caller waits for it
  // (the worker may first finish a perception sample of up to 2 s).
  static constexpr std::chrono::milliseconds readBudget{250};
  static constexpr std::chrono::milliseconds longestWait{3000};

 private:
  std::function<std::optional<InsertTarget>()> front_;
  int pid_ = 0;
};

}  // namespace lumo
