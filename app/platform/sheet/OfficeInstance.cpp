/*
 * Finds the IPC socket of a LibreOffice process from its id alone, by reading /proc. The
 * executable link shows that it is an office, then its command line and environment give the
 * profile URL, and the hash of that URL with the user id gives the socket's name. Each step feeds
 * the next, so a URL that differs by one byte leads to another socket. Only the liveness check
 * touches the socket itself.
 */
#include "app/platform/sheet/OfficeInstance.hpp"

#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kit/base/Files.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Splits /proc text such as "a\0b\0" into "a" and "b". An empty entry between two NULs is kept,
// and so is a last entry without its NUL.
std::vector<std::string> nulSeparated(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      out.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < bytes.size()) out.push_back(bytes.substr(start));
  return out;
}

std::map<std::string, std::string> environmentOf(const std::string& bytes) {
  std::map<std::string, std::string> env;
  for (const auto& entry : nulSeparated(bytes)) {
    const auto eq = entry.find('=');
    // Splits at the first '=', so a value may hold more of them. An entry without one is dropped,
    // and of duplicate names the first stays.
    if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

constexpr std::string_view kProfileFlag = "-env:UserInstallation=";

}  // namespace

std::string OfficeInstance::fileURL(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      // A space becomes "%20"; the four chars hold '%', two digits and the NUL.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::string OfficeInstance::profileURLFor(const std::vector<std::string>& commandLine,
                                          const std::map<std::string, std::string>& env) {
  // The flag wins over the environment, and its value is returned as it stands, since it is not a
  // path to escape.
  for (const auto& arg : commandLine)
    if (arg.starts_with(kProfileFlag)) return arg.substr(kProfileFlag.size());
  std::string config;
  if (const auto it = env.find("XDG_CONFIG_HOME"); it != env.end() && !it->second.empty()) {
    config = it->second;
  } else if (const auto home = env.find("HOME"); home != env.end()) {
    config = home->second + "/.config";
  }
  return fileURL(config + "/libreoffice/4");
}

std::string OfficeInstance::socketName(const std::string& profileURL, unsigned uid) {
  const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(profileURL);
  std::string bytes;
  for (int32_t i = 0; i < wide.length(); ++i) {
    const char16_t unit = wide.charAt(i);
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char piece[3];
  for (unsigned int i = 0; i < length; ++i) {
    // Bytes 0a f1 give "af1", not "0af1"; padding them would name a different socket.
    std::snprintf(piece, sizeof piece, "%x", digest[i]);
    hex += piece;
  }
  return "OSL_PIPE_" + std::to_string(uid) + "_SingleOfficeIPC_" + hex;
}

std::optional<OfficeInstance> OfficeInstance::ofProcess(std::int32_t pid) {
  std::map<std::string, std::string> env;
  std::vector<std::string> commandLine;
  OfficeInstance office;
  if (pid > 0) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    const fs::path exe = fs::read_symlink(proc / "exe", error);
    if (error || exe.filename() != "soffice.bin") return std::nullopt;
    office.program = exe.parent_path();
    commandLine = nulSeparated(readFile(proc / "cmdline").value_or(""));
    env = environmentOf(readFile(proc / "environ").value_or(""));
  } else {
    return std::nullopt;
  }
  for (const auto& arg : commandLine)
    if (arg.starts_with(kProfileFlag)) office.profileArgument = arg;
  office.profileURL = profileURLFor(commandLine, env);
  office.socket = fs::path("/tmp") / socketName(office.profileURL, ::getuid());
  return office;
}

bool OfficeInstance::isLive() const {
  const std::string path = socket.string();
  sockaddr_un address{};
  // The path's NUL must fit too, as the copy below takes size() + 1 bytes.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  // A socket file left behind with no listener refuses the connection, so the file's existence
  // alone does not count as live.
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace lumo
