#include "app/platform/sight/TesseractReader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/platform/sight/SightWire.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Spawn.hpp"
#include "kit/base/Text.hpp"
#include "kit/sight/RecognizedText.hpp"

namespace lumo::TesseractReader {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kHelperName = "lumo-sight-helper";
// A helper asked to end (its input closed) has this long before it is killed.
constexpr auto kEndGrace = std::chrono::seconds(2);
// The helper ends by itself this long after the app should have ended it, so an app that
// stopped (a debugger, SIGSTOP) does not keep it; never before, so no read meets its end.
constexpr auto kSelfEndMargin = std::chrono::seconds(10);

std::mutex timesLock;
Times times;

Times currentTimes() {
  std::lock_guard lock(timesLock);
  return times;
}

// LUMO_SIGHT_HELPER when set; else the helper beside this program; else the one this build made.
fs::path helperProgram() {
#ifdef LUMO_SIGHT_HELPER
  return lumo::helperProgram("LUMO_SIGHT_HELPER", kHelperName, LUMO_SIGHT_HELPER);
#else
  return lumo::helperProgram("LUMO_SIGHT_HELPER", kHelperName, {});
#endif
}

// What the helper may see of this process's environment: where the engine's data is, and
// nothing else (no key, token or session address reaches it).
std::vector<std::string> helperEnvironment() {
  if (const char* data = std::getenv("TESSDATA_PREFIX"))
    return {std::string("TESSDATA_PREFIX=") + data};
  return {};
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "ended (exit " + std::to_string(WEXITSTATUS(status)) + ")";
  if (WIFSIGNALED(status)) return "ended (signal " + std::to_string(WTERMSIG(status)) + ")";
  return "ended";
}

// Waits until `fd` is ready for `events`; false at the deadline.
bool ready(int fd, short events, Clock::time_point deadline) {
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 60000)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n > 0) return true;
  }
}

enum class Io { done, ended, late };

Io writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!ready(fd, POLLOUT, deadline)) return Io::late;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Io::ended;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Io::done;
}

Io readExactly(int fd, char* into, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!ready(fd, POLLIN, deadline)) return Io::late;
    const ssize_t n = ::read(fd, into, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Io::ended;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return Io::done;
}

// One engine's helper: started by a read, ended after an idle minute, used under its lock.
class Helper {
 public:
  explicit Helper(bool rows) : rows_(rows), name_(rows ? "rows" : "text") {}
  ~Helper() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    if (releaser_.joinable()) {
      lock.unlock();
      releaser_.join();
      lock.lock();
    }
    // At the app's exit: an idle helper ends at once when its input closes; the exit does
    // not wait longer on one that does not.
    endLocked(std::chrono::milliseconds(200));
  }

  // The engine's lines for the picture; none when it could not be read.
  std::optional<std::vector<SightWire::Line>> read(const GrayImage& image) {
    const auto head = SightWire::requestHead(image);
    if (!head) return std::nullopt;
    const std::string_view pixels(reinterpret_cast<const char*>(image.pixels.data()),
                                  std::size_t(image.width) * std::size_t(image.height));
    std::lock_guard lock(mutex_);
    if (unavailable_) return std::nullopt;
    lastUse_ = Clock::now();
    if (pid_ > 0 && endedLocked())
      log("sight", "the " + name_ + " reader's helper " + describe(status_) + " while idle");
    if (pid_ <= 0 && !startLocked()) return std::nullopt;
    std::string why;
    auto reply = askLocked(*head, pixels, Clock::now() + currentTimes().answer, why);
    lastUse_ = Clock::now();
    if (!reply) {
      failedLocked(why);
      return std::nullopt;
    }
    failing_ = false;
    if (reply->status == SightWire::Status::unavailable) {
      // Not asked again: the data does not appear while the app runs.
      unavailable_ = true;
      static std::once_flag logged;
      std::call_once(logged, [] {
        log("sight", "text recognition unavailable: the English data of tesseract did not load");
      });
      endLocked(kEndGrace);
      return std::nullopt;
    }
    if (reply->status != SightWire::Status::read) return std::nullopt;
    return std::move(reply->lines);
  }

  pid_t pid() {
    std::lock_guard lock(mutex_);
    return pid_;
  }

  // The idle time changed: the releaser looks again.
  void retime() { wake_.notify_all(); }

 private:
  bool startLocked() {
    const fs::path program = helperProgram();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
      static std::once_flag logged;
      std::call_once(logged, [] {
        log("sight", "text recognition unavailable: " + std::string(kHelperName) +
                         " is not installed beside the app");
      });
      return false;
    }
    int toHelper[2] = {-1, -1}, fromHelper[2] = {-1, -1};
    if (::pipe2(toHelper, O_CLOEXEC) != 0) return spawnFailed(errno);
    UniqueFd requestRead(toHelper[0]), requestWrite(toHelper[1]);
    if (::pipe2(fromHelper, O_CLOEXEC) != 0) return spawnFailed(errno);
    UniqueFd replyRead(fromHelper[0]), replyWrite(fromHelper[1]);

    SpawnSetup setup;  // every signal at its default, whatever the reading thread had
    posix_spawn_file_actions_adddup2(&setup.actions, requestRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, replyWrite.get(), STDOUT_FILENO);
    // What the engine prints (its estimates and warnings) is no log of ours.
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // None of the app's other descriptors (a library may have left one inheritable), and no
    // hold on the folder the app runs in.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    posix_spawn_file_actions_addchdir_np(&setup.actions, "/");

    const auto idle = currentTimes().idle;
    const auto selfEnd =
        std::chrono::duration_cast<std::chrono::milliseconds>(idle + kSelfEndMargin);
    std::vector<std::string> args = {program.string(), "--idle-ms",
                                     std::to_string(selfEnd.count())};
    if (rows_) args.push_back("--rows");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto environment = helperEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attributes,
                                    argv.data(), envp.data());
    if (spawned != 0) return spawnFailed(spawned);
    // The helper holds the only other ends: when it ends, the pipes say so; when this
    // process ends (however), its input closes and it ends too.
    ::fcntl(requestWrite.get(), F_SETFL, ::fcntl(requestWrite.get(), F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    toHelper_ = std::move(requestWrite);
    fromHelper_ = std::move(replyRead);
    if (!releaserRunning_) {
      if (releaser_.joinable()) releaser_.join();  // it returned when it ended the last one
      releaserRunning_ = true;
      releaser_ = std::thread([this] { releaseWhenIdle(); });
    }
    return true;
  }

  bool spawnFailed(int error) {
    if (!failing_)
      log("sight", "the " + name_ + " reader could not start: " + std::strerror(error));
    failing_ = true;
    return false;
  }

  std::optional<SightWire::Reply> askLocked(std::string_view head, std::string_view pixels,
                                            Clock::time_point deadline, std::string& why) {
    const auto late = [&] {
      why = "no answer within " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(currentTimes().answer).count()) +
            " s";
      return std::nullopt;
    };
    Io io = Io::done;
    {
      const PipeSignalHeld held;
      io = writeAll(toHelper_.get(), head, deadline);
      if (io == Io::done) io = writeAll(toHelper_.get(), pixels, deadline);
    }
    if (io == Io::late) return late();
    unsigned char replyHead[4];
    if (io == Io::done)
      io = readExactly(fromHelper_.get(), reinterpret_cast<char*>(replyHead), 4, deadline);
    if (io == Io::late) return late();
    if (io == Io::ended) {
      endLocked(kEndGrace);  // it has ended or is ending: its status says how
      why = "its helper " + describe(status_);
      return std::nullopt;
    }
    const std::uint32_t length = SightWire::frameLength(replyHead);
    if (length > SightWire::kMaxReply) {
      why = "its answer did not decode";
      return std::nullopt;
    }
    std::string body(length, '\0');
    io = readExactly(fromHelper_.get(), body.data(), length, deadline);
    if (io == Io::late) return late();
    auto reply = io == Io::done ? SightWire::parseReply(body) : std::nullopt;
    if (!reply) why = "its answer did not decode";
    return reply;
  }

  // Ends the helper after a failed read; the next read starts another. Logged when reads
  // start failing, not at every failure of a helper that keeps failing.
  void failedLocked(const std::string& why) {
    endLocked(std::chrono::milliseconds(0));
    if (!failing_)
      log("sight",
          "the " + name_ + " reader gave none: " + why + "; it starts again at the next read");
    failing_ = true;
  }

  // Whether the helper has ended by itself; reaped then, `status_` says how.
  bool endedLocked() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    pid_ = 0;
    toHelper_.reset();
    fromHelper_.reset();
    return true;
  }

  // Closes the helper's pipes (it ends at its input's end), waits `grace` for it, kills it
  // if it is still there, and reaps it. Only reaped under the lock, so the process id
  // signalled is never one handed on to another process.
  void endLocked(std::chrono::milliseconds grace) {
    toHelper_.reset();
    fromHelper_.reset();
    if (pid_ <= 0) return;
    const auto until = Clock::now() + grace;
    while (!endedLocked()) {
      if (Clock::now() >= until) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void releaseWhenIdle() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && pid_ > 0) {
      const auto due = lastUse_ + currentTimes().idle;
      if (Clock::now() >= due) {
        endLocked(kEndGrace);
        break;
      }
      wake_.wait_until(lock, due);
    }
    releaserRunning_ = false;
  }

  const bool rows_;
  const std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread releaser_;
  bool releaserRunning_ = false;
  bool stopping_ = false;
  pid_t pid_ = 0;
  int status_ = 0;  // how the last helper ended
  UniqueFd toHelper_, fromHelper_;
  Clock::time_point lastUse_;
  bool unavailable_ = false;  // the data did not load: not asked again
  bool failing_ = false;      // the last read failed (logged once until one succeeds)
};

Helper& textHelperOnce() {
  static Helper helper(false);
  return helper;
}

Helper& rowsHelperOnce() {
  static Helper helper(true);
  return helper;
}

}  // namespace

std::optional<std::string> text(const GrayImage& image, std::size_t cap) {
  const auto lines = textHelperOnce().read(image);
  if (!lines) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& line : *lines) {
    auto trimmed = text::trimWhitespace(line.text);
    if (!trimmed.empty()) texts.push_back(std::move(trimmed));
  }
  return RecognizedText::joined(texts, cap);
}

std::optional<std::vector<OCRWord>> words(const GrayImage& image) {
  const auto lines = rowsHelperOnce().read(image);
  if (!lines) return std::nullopt;
  std::vector<OCRWord> out;
  for (const auto& line : *lines) {
    for (auto& phrase : RecognizedText::phrases(line.words, line.box, image.width, image.height))
      out.push_back(std::move(phrase));
  }
  return out;
}

void setTimes(const Times& newTimes) {
  {
    std::lock_guard lock(timesLock);
    times = newTimes;
  }
  textHelperOnce().retime();
  rowsHelperOnce().retime();
}

pid_t textHelper() { return textHelperOnce().pid(); }
pid_t rowsHelper() { return rowsHelperOnce().pid(); }

}  // namespace lumo::TesseractReader
