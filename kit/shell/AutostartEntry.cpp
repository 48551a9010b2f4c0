#include "kit/shell/AutostartEntry.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

std::string AutostartEntry::execArgument(std::string_view argument) {
  constexpr std::string_view reserved = " \t\n\r\"'\\><~|&;$*?#()`";
  const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
  std::string arg;
  if (quote) arg += '"';
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
    arg += c;
    if (c == '%') arg += '%';
  }
  if (quote) arg += '"';
  // The key file reads "\\" as one backslash, so every backslash is doubled once more; a
  // raw line break or tab would end or bend the line, so it goes as its string escape.
  std::string value;
  for (char c : arg) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '\n')
      value += "\\n";
    else if (c == '\r')
      value += "\\r";
    else if (c == '\t')
      value += "\\t";
    else
      value += c;
  }
  return value;
}

std::string AutostartEntry::contents(std::string_view executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumo\n"
         "Comment=Your on-device assistant\n"
         "Exec=" +
         execArgument(executable) +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string AutostartEntry::launcherContents(std::string_view executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumo\n"
         "Comment=Your on-device assistant: show my day\n"
         "Exec=" +
         execArgument(executable) +
         " --summon\n"
         "Terminal=false\n"
         "Categories=Utility;\n"
         "StartupNotify=false\n"
         // KWin lets the program this file starts take screenshots without asking.
         "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n" +
         launcherMarker + "\n";
}

bool AutostartEntry::isInEffect(std::string_view contents) {
  bool inMainGroup = false;
  for (const auto& raw : text::splitLines(contents)) {
    const std::string line = text::trimBlanks(raw);
    if (line.starts_with("[")) {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = text::trimBlanks(line.substr(0, eq));
    const std::string value = text::trimBlanks(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

}  // namespace lumo
