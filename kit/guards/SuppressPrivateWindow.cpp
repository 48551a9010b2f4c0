#include "kit/guards/SuppressPrivateWindow.hpp"

#include <array>
#include "kit/base/Text.hpp"
#include "kit/perception/ContextReader.hpp"

namespace lumo {
namespace {

struct BrowserMarker {
  std::string_view browserWord;  // in the lower-cased application name
  std::string_view marker;       // in the lower-cased title
};

// What each browser writes in a private window's title. On Linux, Firefox ESR ends the
// X11 title with "Mozilla Firefox Private Browsing"; Chromium shows "(Incognito)" only in
// the accessible name of the window's frame (see the overload taking both titles).
constexpr std::array<BrowserMarker, 6> kBrowserMarkers = {{
    {"chrome", "incognito"},
    {"safari", "private"},
    {"firefox", "private browsing"},
    {"edge", "inprivate"},
    {"arc", "incognito"},
    {"brave", "private"},
}};

// Markers that mean a private window whatever application shows them.
constexpr std::array<std::string_view, 3> kAnyAppMarkers = {"incognito", "inprivate",
                                                            "private browsing"};

// How Chromium names an incognito window's frame in the accessibility tree, "$1" being
// the window's title, in every locale it ships: read from its locale packs (Chromium 156,
// /usr/lib/chromium/locales/*.pak, the string whose en-US text is "$1 (Incognito)"); the
// gendered packs carry none of their own. The X11 title never says it.
constexpr std::string_view kChromiumIncognitoFormats[] = {
    "$1 (Incognito)",             // af en-GB en-US fi fil nl pl ro
    "$1 (ማንነትን የማያሳውቅ)",          // am
    "$1 (التصفح المتخفي)",        // ar
    "$1 (Инкогнито)",             // bg
    "$1(ছদ্মবেশী)",                // bn
    "$1 (Incògnit)",              // ca
    "$1 (Anonymní režim)",        // cs
    "$1 (Inkognito)",             // da et ms nb sk sv
    "$1 (anonym)",                // de
    "$1 (Ανώνυμη περιήγηση)",     // el
    "$1 (Incógnito)",             // es-419
    "$1 (incógnito)",             // es
    "$1 (ناشناس)",                // fa
    "$1 (Navigation privée)",     // fr
    "$1 (છૂપી)",                   // gu
    "$1 (גלישה בסתר)",            // he
    "$1 (गुप्त)",                   // hi mr
    "$1 (Anonimno)",              // hr
    "$1 (Inkognitó mód)",         // hu
    "$1 (Samaran)",               // id
    "$1 (In incognito)",          // it
    "$1（シークレット モード）",  // ja
    "$1 (ಅದೃಶ್ಯ)",                 // kn
    "$1 (시크릿 모드)",           // ko
    "„$1“ (Inkognito)",           // lt
    "$1 (Inkognito režīms)",      // lv
    "$1 (ആള്\u200dമാറാട്ടം)",       // ml
    "$1 (Modo anônimo)",          // pt-BR
    "$1 (Navegação anónima)",     // pt-PT
    "$1 (инкогнито)",             // ru
    "$1 (anonimni način)",        // sl
    "$1 (без архивирања)",        // sr
    "$1 (Hali fiche)",            // sw
    "$1 (மறைநிலை)",               // ta
    "$1 (అజ్ఞాతంగా)",                // te
    "$1 (โหมดไม่ระบุตัวตน)",         // th
    "$1 (Gizli mod)",             // tr
    "$1 (Анонімний перегляд)",    // uk
    "$1 (پوشیدگی)",               // ur
    "$1 (Ẩn danh)",               // vi
    "$1（无痕）",                 // zh-CN
    "$1 (無痕模式)",              // zh-TW
};

// The text each format puts after the title, lower-cased: a title ending with one is a
// private window's, whichever application shows it. Those that are ASCII lower-case with a
// plain A-Z shift; the others only ever end a title beyond ASCII (lower-casing makes none
// of them ASCII), and are lower-cased, through ICU's case tables, when one first comes.
const std::vector<std::string>& incognitoSuffixes(bool ascii) {
  const auto lowered = [](bool ascii) {
    std::vector<std::string> out;
    for (const auto format : kChromiumIncognitoFormats) {
      const auto suffix = format.substr(format.find("$1") + 2);
      if (text::isAscii(suffix) == ascii) out.push_back(text::toLower(suffix));
    }
    return out;
  };
  if (ascii) {
    static const std::vector<std::string> asciiSuffixes = lowered(true);
    return asciiSuffixes;
  }
  static const std::vector<std::string> otherSuffixes = lowered(false);
  return otherSuffixes;
}

// Every format ends with a closing parenthesis, ASCII or full-width, which lower-casing
// keeps: a title ending otherwise ends with none of them.
bool mayEndWithSuffix(std::string_view lowerTitle) {
  return lowerTitle.ends_with(")") || lowerTitle.ends_with("\uFF09");
}

// The frame name `format` gives a window titled `title`.
std::string formatted(std::string_view format, std::string_view title) {
  const auto at = format.find("$1");
  return std::string(format.substr(0, at)) + std::string(title) +
         std::string(format.substr(at + 2));
}

// The accessible window that is the one titled `title`: named by the title, alone or
// with what a browser adds after it, or by one of Chromium's incognito formats.
bool namesWindow(std::string_view name, std::string_view title) {
  if (name.starts_with(title)) return true;
  for (const auto format : kChromiumIncognitoFormats) {
    if (name == formatted(format, title)) return true;
  }
  return false;
}

}  // namespace

bool SuppressPrivateWindow::isPrivate(std::string_view appName,
                                      const std::optional<std::string>& title) {
  const std::string lowerTitle = title ? text::toLower(*title) : std::string();
  if (lowerTitle.empty()) return false;
  const std::string lowerApp = text::toLower(appName);
  for (const auto& pair : kBrowserMarkers) {
    if (text::contains(lowerApp, pair.browserWord) && text::contains(lowerTitle, pair.marker)) {
      return true;
    }
  }
  for (auto marker : kAnyAppMarkers) {
    if (text::contains(lowerTitle, marker)) return true;
  }
  if (!mayEndWithSuffix(lowerTitle)) return false;
  for (const bool ascii : {true, false}) {
    // An ASCII title ends with none of the suffixes beyond ASCII.
    if (!ascii && text::isAscii(lowerTitle)) break;
    for (const auto& suffix : incognitoSuffixes(ascii)) {
      if (lowerTitle.size() > suffix.size() && lowerTitle.ends_with(suffix)) return true;
    }
  }
  return false;
}

bool SuppressPrivateWindow::isPrivate(std::string_view appName,
                                      const std::optional<std::string>& windowTitle,
                                      const std::optional<std::string>& accessibleTitle) {
  return isPrivate(appName, windowTitle) || isPrivate(appName, accessibleTitle);
}

bool SuppressPrivateWindow::isPrivateWindow(std::string_view appName,
                                            const std::optional<std::string>& windowTitle,
                                            const std::vector<std::string>& accessibleNames) {
  return privateTitle(appName, windowTitle, accessibleNames).has_value();
}

std::optional<std::string> SuppressPrivateWindow::privateTitle(
    std::string_view appName, const std::optional<std::string>& windowTitle,
    const std::vector<std::string>& accessibleNames) {
  if (!windowTitle || windowTitle->empty()) return std::nullopt;
  if (isPrivate(appName, windowTitle)) return windowTitle;
  for (const auto& name : accessibleNames) {
    if (namesWindow(name, *windowTitle) && isPrivate(appName, name)) return name;
  }
  return std::nullopt;
}

bool SuppressPrivateWindow::isBrowser(std::string_view bundleID) {
  return ContextFrames::browserBundleIDs().contains(std::string(bundleID));
}

SuppressPrivateWindow::Reading SuppressPrivateWindow::judge(std::string_view appName,
                                                            std::string_view bundleID,
                                                            const WindowRead& read) {
  for (const auto& title : {read.title, read.titleAfter}) {
    if (isPrivate(appName, title)) return {Privacy::privateWindow, title};
  }
  const bool browser = isBrowser(bundleID);
  // A browser's window is judged only from names read while its title stood still: a
  // page that retitles itself would otherwise be compared with names of another title.
  if (browser && !read.onBus) return {Privacy::unknown, std::nullopt, true};
  if (browser && (read.title != read.titleAfter || !read.title || read.title->empty())) {
    return {Privacy::unknown, std::nullopt};
  }
  if (auto title = privateTitle(appName, read.title, read.names)) {
    return {Privacy::privateWindow, std::move(title)};
  }
  if (!browser) return {Privacy::open, read.title};
  // A new window shows before its names reach the bus: nothing says yet that it is not
  // private.
  for (const auto& name : read.names) {
    if (namesWindow(name, *read.title)) return {Privacy::open, read.title};
  }
  return {Privacy::unknown, std::nullopt};
}

}  // namespace lumo
