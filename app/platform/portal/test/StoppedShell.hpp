#pragma once
// The GNOME test desktop's shell frozen as a loaded desktop freezes it (SIGSTOP), and always
// let go: the stall a portal dialog the shell shows must come back from.

namespace lumo::test {

// The pid of the desktop's shell, the owner of org.gnome.Shell on the session bus; 0 when
// the bus does not say.
int shellPid();

class StoppedShell {
 public:
  explicit StoppedShell(int pid);
  ~StoppedShell() { resume(); }
  StoppedShell(const StoppedShell&) = delete;
  StoppedShell& operator=(const StoppedShell&) = delete;
  bool ok() const { return stopped_; }
  void resume();

 private:
  int pid_;
  bool stopped_ = false;
};

}  // namespace lumo::test
