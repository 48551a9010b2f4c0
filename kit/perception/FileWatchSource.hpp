#pragma once
#include <functional>
#include <string>
#include <vector>

namespace lumo {

// A source of file-system changes under a watched folder (inotify in the app).
class FileWatchSource {
 public:
  // Receives each batch of changed paths, on the source's own thread; a batch may be
  // empty (changes were lost) and may name one file several times.
  using Handler = std::function<void(const std::vector<std::string>& paths)>;
  virtual ~FileWatchSource() = default;
  // Installs the handler and starts watching.
  virtual void start(Handler onChange) = 0;
  // Stops watching and drops the handler; no batch is delivered once it returns.
  virtual void stop() = 0;
};

}  // namespace lumo
