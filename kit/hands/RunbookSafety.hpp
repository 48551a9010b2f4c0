#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The fixed lists that mark a command line destructive, read by the gate's step floor.
struct RunbookSafety {
  // 64 program names, compared exactly with the last path component of the program.
  static const std::set<std::string, std::less<>>& destructivePrograms();
  // 17 git subcommands.
  static const std::set<std::string, std::less<>>& destructiveGitSubcommands();
  // 19 characters (Unicode scalars): "|&;<>", the grave accent, "$(){}[]!*?~", LF and CR.
  static const std::set<char32_t>& shellMetacharacters();

  // The subcommand of a git command line (program first). "-C" and "-c" take the next
  // word as their value, and so do the options whose value may stand apart (--git-dir,
  // --work-tree, --namespace, --super-prefix, --config-env, --exec-path): otherwise
  // `git --git-dir /r/.git clean -fdx` would rate "/r/.git" as the subcommand. Any other
  // word beginning with "-" is skipped alone. None when the words run out.
  static std::optional<std::string> gitSubcommand(const std::vector<std::string>& argv);

  // Whether a command line may do harm: empty, a destructive program, any word holding a
  // shell metacharacter, or anything but git; git is safe without a subcommand or with one
  // not in destructiveGitSubcommands. Only git command lines are ever judged safe.
  static bool isDestructive(const std::vector<std::string>& argv);

  // The last path component of a program word ("/usr/bin/git" is "git"; a trailing "/"
  // is ignored).
  static std::string programName(std::string_view word);
  // Whether any Unicode scalar of `word` is a shell metacharacter (invalid UTF-8 bytes are
  // compared as themselves).
  static bool hasShellMetacharacter(std::string_view word);
};

}  // namespace lumo
