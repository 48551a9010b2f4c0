#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// A running LibreOffice as its single-instance socket names it. Found from the front
// window's process without talking to it: its executable, its profile and the socket that
// answers while it lives.
struct OfficeInstance {
  std::filesystem::path program;               // the office's program folder (beside soffice.bin)
  std::optional<std::string> profileArgument;  // "-env:UserInstallation=…" when it had one
  std::string profileURL;                      // file:// URL of its user profile
  std::filesystem::path socket;                // OSL_PIPE_<uid>_SingleOfficeIPC_<hash>

  // The office behind `pid` (its /proc entry must show soffice.bin), or nullopt.
  static std::optional<OfficeInstance> ofProcess(std::int32_t pid);
  // The profile URL an office started with this command line and environment uses.
  static std::string profileURLFor(const std::vector<std::string>& commandLine,
                                   const std::map<std::string, std::string>& environment);
  // "file://" plus the path, each byte outside the unreserved set and "/" percent-encoded.
  static std::string fileURL(const std::string& path);
  // The office's IPC socket name for a profile URL: the MD5 of the URL in UTF-16LE,
  // written as lower-case hex without padding each byte.
  static std::string socketName(const std::string& profileURL, unsigned uid);

  // Whether the socket accepts a connection now: an office runs for this user and profile.
  bool isLive() const;
};

}  // namespace lumo
