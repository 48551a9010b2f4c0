#pragma once
// Another process reading the clipboard all along, as a polling clipboard manager does
// (every 50 ms): what each read got, in order. By default through data control (wl-paste,
// on the compositor this process's WAYLAND_DISPLAY names); `read` is another reading
// command, run in `environment` (an X reader on another display).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumo::test {

class ClipboardPoller {
 public:
  explicit ClipboardPoller(
      const std::filesystem::path& folder, const QString& read = "wl-paste -n",
      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
      : readings_(folder / "readings"), stop_(folder / "stop") {
    process_.setProcessEnvironment(environment);
    process_.start("sh", {"-c",
                          "while [ ! -e \"$1\" ]; do " + read +
                              " 2>/dev/null; echo; echo '|'; sleep 0.05; done >> \"$2\"",
                          "poller", QString::fromStdString(stop_.string()),
                          QString::fromStdString(readings_.string())});
  }
  ~ClipboardPoller() {
    std::ofstream(stop_.string()).put('\n');
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  ClipboardPoller(const ClipboardPoller&) = delete;
  ClipboardPoller& operator=(const ClipboardPoller&) = delete;

  std::vector<std::string> readings() const {
    std::ifstream in(readings_.string(), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    const std::string end = "\n|\n";
    for (std::size_t from = 0, at; (at = all.find(end, from)) != std::string::npos;
         from = at + end.size())
      out.push_back(all.substr(from, at - from));
    return out;
  }
  // How many reads since the `from`th held `text`.
  std::size_t holding(const std::string& text, std::size_t from = 0) const {
    const auto all = readings();
    std::size_t n = 0;
    for (std::size_t i = from; i < all.size(); ++i) n += all[i].find(text) != std::string::npos;
    return n;
  }

 private:
  std::filesystem::path readings_, stop_;
  QProcess process_;
};

}  // namespace lumo::test
