#include "kit/shell/CommandLine.hpp"

namespace lumo {

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const auto& argument : arguments) {
    Action asked = Action::refuse;
    if (argument == "--help" || argument == "-h") asked = Action::help;
    if (argument == "--version") asked = Action::version;
    if (argument == "--summon") asked = Action::summon;
    if (asked == Action::refuse) {
      const bool option = argument.starts_with("-");
      return {Action::refuse, (option ? "unknown option '" : "unknown command '") + argument + "'"};
    }
    // Help and the version answer whatever else is asked; a repeated summon is one.
    if (line.action == Action::run || asked == Action::help ||
        (asked == Action::version && line.action != Action::help)) {
      line.action = asked;
    }
  }
  return line;
}

std::string CommandLine::usage() {
  return "Usage: lumo [--summon | --help | --version]\n"
         "\n"
         "Lumo, your on-device assistant, lives in the tray: started without arguments it\n"
         "begins watching (or, the first time, opens its first-run ceremony). One copy runs\n"
         "at a time; starting it again replaces the running one.\n"
         "\n"
         "  --summon   show your day card: the running Lumo shows it, or Lumo starts and\n"
         "             shows it (what the summon key Ctrl+Alt+K does on X11)\n"
         "  --help     print this text\n"
         "  --version  print Lumo's version\n"
         "\n"
         "Everything else is in the tray mark's menu and on the day card.\n";
}

}  // namespace lumo
