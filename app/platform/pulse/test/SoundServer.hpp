#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace lumo::test {

// A private PulseAudio on its own socket, configured by a script of commands ("load-module
// …", "set-default-sink …"), for tests that need a real sound server without hardware.
class SoundServer {
 public:
  SoundServer(const std::filesystem::path& dir, const std::vector<std::string>& script)
      : dir_(dir), socket_(dir / "native") {
    std::filesystem::create_directories(dir);
    std::ofstream config(dir / "server.pa");
    config << "load-module module-native-protocol-unix socket=" << socket_.string()
           << " auth-anonymous=1\n";
    for (const auto& line : script) config << line << "\n";
    config.close();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("HOME", dir.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      // Off the session bus and away from any session server: a second daemon that sees
      // another one (by bus name or PULSE_SERVER) refuses to start.
      ::unsetenv("PULSE_SERVER");
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      ::unsetenv("DISPLAY");  // else the bus is found again through the X server
      const std::string file = (dir / "server.pa").string();
      ::execlp("pulseaudio", "pulseaudio", "-n", "-F", file.c_str(), "--daemonize=no",
               "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr", "--log-level=0",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~SoundServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);  // a stopped server would hold SIGTERM, and the wait, forever
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Waits until the server answers (or gives up after 20 s).
  bool ready() const {
    for (int i = 0; i < 400; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      if (std::filesystem::exists(socket_) && run("pactl -s " + server() + " info") == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string server() const { return "unix:" + socket_.string(); }
  // A stalled server, as a swamped or stopped daemon is: it takes connections and answers
  // nothing until resumed.
  void stop() const { ::kill(pid_, SIGSTOP); }
  void resume() const { ::kill(pid_, SIGCONT); }
  // Runs a pactl command against this server ("set-default-sink x").
  int pactl(const std::string& args) const { return run("pactl -s " + server() + " " + args); }
  // Plays a WAV into a sink and waits for it to finish.
  int play(const std::filesystem::path& wav, const std::string& sink) const {
    return run("paplay -s " + server() + " --device=" + sink + " " + wav.string());
  }

 private:
  static int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }
  std::filesystem::path dir_, socket_;
  pid_t pid_ = -1;
};

// The layout the call tests use: speakers as the default sink, and a microphone fed through
// a second null sink ("lumo_micsink") whose monitor is remapped into a real input source.
inline std::vector<std::string> callLayout() {
  return {"load-module module-null-sink sink_name=lumo_speakers",
          "load-module module-null-sink sink_name=lumo_micsink",
          "load-module module-remap-source source_name=lumo_mic master=lumo_micsink.monitor",
          "set-default-sink lumo_speakers", "set-default-source lumo_mic"};
}

}  // namespace lumo::test
