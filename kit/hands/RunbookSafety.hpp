#pragma once
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// What the gate's step floor knows of a command line: the fixed lists of programs,
// subcommands and characters that mark one destructive, and the allowlist of the git
// lines the runbooks plan, which alone rate below the confirm token.
struct RunbookSafety {
  // 64 program names, compared exactly with the last path component of the program.
  static const std::set<std::string, std::less<>>& destructivePrograms();
  // 17 git subcommands that change or reach beyond the repository; the allowlist admits
  // none of them.
  static const std::set<std::string, std::less<>>& destructiveGitSubcommands();
  // 19 characters (Unicode scalars): "|&;<>", the grave accent, "$(){}[]!*?~", LF and CR.
  static const std::set<char32_t>& shellMetacharacters();

  // The subcommand of a git command line (program first). "-C" and "-c" take the next
  // word as their value, and so do the options whose value may stand apart (--git-dir,
  // --work-tree, --namespace, --super-prefix, --config-env, --exec-path): otherwise
  // `git --git-dir /r/.git clean -fdx` would rate "/r/.git" as the subcommand. Any other
  // word beginning with "-" is skipped alone. None when the words run out.
  static std::optional<std::string> gitSubcommand(const std::vector<std::string>& argv);
  // Where that word stands in `argv`.
  static std::optional<std::size_t> gitSubcommandIndex(const std::vector<std::string>& argv);

  // Whether a command line may do harm: anything but a command the git allowlist admits.
  // Empty, a destructive program or any word holding a shell metacharacter is always
  // destructive. Only git command lines are ever judged safe.
  static bool isDestructive(const std::vector<std::string>& argv);

  // The git command lines the runbooks plan, and nothing else: the program is the bare
  // word "git" (found on PATH by the runner, never a path that may name another file);
  // the only global option is one "-C <folder>"; then
  //   config --local (--get <key> | --unset <key> | <key> <value>)
  // for the keys user.email and user.name, with a value that does not begin with "-".
  // Every other option (-c, --exec-path, --git-dir, --work-tree, --config-env,
  // --upload-pack, --output, --global, --system, --file …) and every other subcommand falls
  // outside, the "read-only" ones too: status, log and rev-parse run programs a repository
  // names in its own files (an fsmonitor, hooks, clean filters, a signature checker).
  static bool isAllowedGitCommand(const std::vector<std::string>& argv);

  // The last path component of a program word ("/usr/bin/git" is "git"; a trailing "/"
  // is ignored).
  static std::string programName(std::string_view word);
  // Whether any Unicode scalar of `word` is a shell metacharacter (invalid UTF-8 bytes are
  // compared as themselves).
  static bool hasShellMetacharacter(std::string_view word);
};

}  // namespace lumo
