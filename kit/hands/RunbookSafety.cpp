#include "kit/hands/RunbookSafety.hpp"

namespace lumo {

const std::set<std::string, std::less<>>& RunbookSafety::destructivePrograms() {
  static const std::set<std::string, std::less<>> programs = {
      // removing and disks
      "rm", "rmdir", "unlink", "trash", "shred", "dd", "mkfs", "diskutil", "srm",
      // privileges and permissions
      "sudo", "su", "doas", "chmod", "chown", "chgrp", "chflags", "launchctl",
      // network
      "curl", "wget", "ssh", "scp", "sftp", "rsync", "ftp", "nc", "ncat", "telnet",
      // package managers and deployment
      "npm", "npx", "yarn", "pnpm", "pip", "pip3", "gem", "brew", "port", "cargo", "apt", "apt-get",
      "dpkg", "docker", "kubectl", "helm", "terraform", "stripe",
      // processes and power
      "kill", "killall", "pkill", "shutdown", "reboot", "halt",
      // automation, settings, shells and interpreters
      "osascript", "defaults", "eval", "exec", "bash", "sh", "zsh", "fish", "python", "python3",
      "ruby", "node", "perl"};
  return programs;
}

const std::set<std::string, std::less<>>& RunbookSafety::destructiveGitSubcommands() {
  static const std::set<std::string, std::less<>> subcommands = {
      "push",          "clone",  "fetch",  "pull",     "remote",  "reset",
      "clean",         "rebase", "revert", "checkout", "restore", "rm",
      "filter-branch", "gc",     "prune",  "reflog",   "stash"};
  return subcommands;
}

const std::set<char32_t>& RunbookSafety::shellMetacharacters() {
  static const std::set<char32_t> characters = {U'|', U'&', U';', U'<',  U'>', U'`', U'$',
                                                U'(', U')', U'{', U'}',  U'[', U']', U'!',
                                                U'*', U'?', U'~', U'\n', U'\r'};
  return characters;
}

std::optional<std::string> RunbookSafety::gitSubcommand(const std::vector<std::string>& argv) {
  const auto index = gitSubcommandIndex(argv);
  if (!index) return std::nullopt;
  return argv[*index];
}

std::optional<std::size_t> RunbookSafety::gitSubcommandIndex(const std::vector<std::string>& argv) {
  static const std::set<std::string, std::less<>> takesValue = {
      "-C",           "-c",         "--git-dir", "--work-tree", "--namespace", "--super-prefix",
      "--config-env", "--exec-path"};
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (takesValue.count(word)) {
      ++i;
      continue;
    }
    if (!word.empty() && word[0] == '-') continue;
    return i;
  }
  return std::nullopt;
}

std::string RunbookSafety::programName(std::string_view word) {
  while (word.size() > 1 && word.back() == '/') word.remove_suffix(1);
  const auto slash = word.rfind('/');
  return std::string(slash == std::string_view::npos ? word : word.substr(slash + 1));
}

bool RunbookSafety::hasShellMetacharacter(std::string_view word) {
  // Every metacharacter is ASCII, and in UTF-8 an ASCII byte is always a whole scalar.
  const auto& set = shellMetacharacters();
  for (unsigned char c : word) {
    if (c < 0x80 && set.count(static_cast<char32_t>(c))) return true;
  }
  return false;
}

namespace {

using Words = std::vector<std::string>;

bool isConfigKey(const std::string& word) { return word == "user.email" || word == "user.name"; }

// config --local (--get <key> | --unset <key> | <key> <value>), nothing before or after.
// An empty value is a value (undo puts an empty one back); one that begins with "-" would
// be read as an option.
bool isAllowedConfig(const Words& rest) {
  if (rest.size() != 3 || rest[0] != "--local") return false;
  if (rest[1] == "--get" || rest[1] == "--unset") return isConfigKey(rest[2]);
  return isConfigKey(rest[1]) && (rest[2].empty() || rest[2][0] != '-');
}

}  // namespace

bool RunbookSafety::isAllowedGitCommand(const std::vector<std::string>& argv) {
  // The bare word only: "./git" or "/x/git" would name whatever file sits there.
  if (argv.empty() || argv[0] != "git") return false;
  std::size_t i = 1;
  if (i < argv.size() && argv[i] == "-C") {
    if (i + 1 >= argv.size() || argv[i + 1].empty() || argv[i + 1][0] == '-') return false;
    i += 2;
  }
  if (i >= argv.size()) return false;
  const std::string& subcommand = argv[i];
  const Words rest(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
  return subcommand == "config" && isAllowedConfig(rest);
}

bool RunbookSafety::isDestructive(const std::vector<std::string>& argv) {
  if (argv.empty()) return true;
  if (destructivePrograms().count(programName(argv.front()))) return true;
  for (const auto& word : argv) {
    if (hasShellMetacharacter(word)) return true;
  }
  return !isAllowedGitCommand(argv);
}

}  // namespace lumo
