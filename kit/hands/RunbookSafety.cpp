#include "kit/hands/RunbookSafety.hpp"

#include <algorithm>
#include <map>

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
    return word;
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

bool startsWith(std::string_view word, std::string_view prefix) {
  return word.substr(0, prefix.size()) == prefix;
}

bool allDigits(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isConfigKey(const std::string& word) { return word == "user.email" || word == "user.name"; }

// config --local (--get <key> | --unset <key> | <key> <value>), nothing before or after.
bool isAllowedConfig(const Words& rest) {
  if (rest.size() != 3 || rest[0] != "--local") return false;
  if (rest[1] == "--get" || rest[1] == "--unset") return isConfigKey(rest[2]);
  return isConfigKey(rest[1]) && !rest[2].empty() && rest[2][0] != '-';
}

// The options of a read-only subcommand that neither write a file nor start a program.
// Exact words, and prefixes for options that carry their value after "=".
struct ReadOnlyOptions {
  std::set<std::string, std::less<>> exact;
  std::vector<std::string_view> prefixes;
  bool takesCount = false;  // "-n <count>" and "-<count>"
};

const std::map<std::string, ReadOnlyOptions, std::less<>>& readOnlySubcommands() {
  static const std::map<std::string, ReadOnlyOptions, std::less<>> subcommands = {
      {"status",
       {{"-s", "--short", "-b", "--branch", "--porcelain", "--porcelain=v1", "--porcelain=v2",
         "--long", "-z", "--ignored", "-uno", "-unormal", "-uall", "--untracked-files=no",
         "--untracked-files=normal", "--untracked-files=all", "--no-renames"},
        {},
        false}},
      {"log",
       {{"--oneline", "--no-color", "--decorate", "--no-decorate", "--all", "--reverse",
         "--no-merges", "--merges", "--first-parent", "--graph", "--no-ext-diff", "--no-textconv",
         "-z"},
        {"--format=", "--pretty=", "--max-count=", "--author=", "--committer=", "--since=",
         "--until=", "--after=", "--before=", "--grep=", "--date="},
        true}},
      {"rev-parse",
       {{"--show-toplevel", "--abbrev-ref", "--short", "--verify", "--quiet", "-q",
         "--is-inside-work-tree", "--is-bare-repository", "--symbolic-full-name", "--show-prefix",
         "--show-cdup"},
        {"--short="},
        false}},
  };
  return subcommands;
}

bool isAllowedReadOnly(const ReadOnlyOptions& options, const Words& rest) {
  bool pathsOnly = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& word = rest[i];
    if (pathsOnly || word.empty() || word[0] != '-') continue;  // a revision or a path
    if (word == "--") {
      pathsOnly = true;
      continue;
    }
    if (options.exact.count(word)) continue;
    if (std::any_of(options.prefixes.begin(), options.prefixes.end(),
                    [&](std::string_view p) { return startsWith(word, p); }))
      continue;
    if (options.takesCount && word == "-n" && i + 1 < rest.size() && allDigits(rest[i + 1])) {
      ++i;
      continue;
    }
    if (options.takesCount && allDigits(std::string_view(word).substr(1))) continue;
    return false;
  }
  return true;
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
  if (subcommand == "config") return isAllowedConfig(rest);
  const auto readOnly = readOnlySubcommands().find(subcommand);
  return readOnly != readOnlySubcommands().end() && isAllowedReadOnly(readOnly->second, rest);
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
