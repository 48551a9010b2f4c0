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

// How Chromium names a Guest window's frame, read from the same packs (the string whose
// en-US text is "$1 (Guest)"). A Guest window keeps nothing once closed: it is private.
constexpr std::string_view kChromiumGuestFormats[] = {
    "$1 (Gas)",           // af
    "$1 (እንግዳ)",          // am
    "$1 (وضع الضيف)",     // ar
    "$1 (гост)",          // bg sr
    "$1 (অতিথি)",         // bn
    "$1 (convidat)",      // ca
    "$1 (host)",          // cs
    "$1 (gæst)",          // da
    "$1 (Gast)",          // de
    "$1 (Επισκέπτης)",    // el
    "$1 (Guest)",         // en-GB en-US
    "$1 (invitado)",      // es-419 es
    "$1 (Külaline)",      // et
    "$1 (مهمان)",         // fa
    "$1 (vieras)",        // fi
    "$1 (Bisita)",        // fil
    "$1 (invité)",        // fr
    "$1 (અતિથિ)",         // gu
    "$1 (אורח)",          // he
    "$1 (मेहमान)",         // hi
    "$1 (Gost)",          // hr
    "$1 (vendég)",        // hu
    "$1 (Tamu)",          // id
    "$1 (Ospite)",        // it
    "$1（ゲスト）",       // ja
    "$1 (ಅತಿಥಿ)",           // kn
    "$1(게스트)",         // ko
    "„$1“ (svečias)",     // lt
    "$1 (viesa režīms)",  // lv
    "$1 (അതിഥി)",         // ml
    "$1 (अतिथी)",         // mr
    "$1 (Tetamu)",        // ms
    "$1 (gjest)",         // nb
    "$1 (gast)",          // nl
    "$1 (gość)",          // pl
    "$1 (visitante)",     // pt-BR
    "$1 (convidado)",     // pt-PT
    "$1 (invitat)",       // ro
    "$1 (гость)",         // ru
    "$1 (hosť)",          // sk
    "$1 (gost)",          // sl
    "$1 (gäst)",          // sv
    "$1 (Mgeni)",         // sw
    "$1 (கெஸ்ட்)",          // ta
    "$1 (గెస్ట్)",           // te
    "$1 (ผู้มาเยือน)",       // th
    "$1 (Misafir)",       // tr
    "$1 (гість)",         // uk
    "$1 (مہمان)",         // ur
    "$1 (Khách)",         // vi
    "$1（访客）",         // zh-CN
    "$1 (訪客)",          // zh-TW
};

// The title Firefox gives a private window on Linux, "$1" being the brand's full name, in
// every locale it ships: read from its language packs (Firefox ESR 153,
// /usr/lib/firefox-esr/browser/extensions/langpack-*.xpi, and omni.ja for en-US: the
// string browser-main-private-window-title, the form for platforms other than macOS); a
// pack without that string shows the en-US text. A window showing a page is titled
// "<page> — " and this; the same window class names normal and private windows, so the
// title is all that tells them apart. Czech declines the brand (its genitive is written
// out).
constexpr std::string_view kFirefoxPrivateFormats[] = {
    "$1 التصفح الخاص",                       // ar
    "$1 Məxfi Səyahət",                      // az
    "Прыватнае агляданне $1",                // be
    "$1 Поверително сърфиране",              // bg
    "$1 ব্যক্তিগত ব্রাউজিং",                    // bn
    "$1 Merdeiñ prevez",                     // br
    "$1 privatno pregledanje",               // bs
    "$1 (Navegació privada)",                // ca
    "Anonymní prohlížení Mozilla Firefoxu",  // cs
    "Pori Preifat $1",                       // cy
    "$1 Privat browsing",                    // da
    "$1 Privater Modus",                     // de
    "Priwatny modus $1",                     // dsb hsb
    "Ιδιωτική περιήγηση $1",                 // el
    "$1 Private Browsing",  // en-US en-CA en-GB; en-US text in ach af an ast ca-valencia cak ff
                            // ga-IE gu-IN hi-IN km kn lt mk mr my ne-NP sco si son szl ta tl trs ur
                            // uz xh
    "Privata retumo de $1",             // eo
    "$1 Navegación privada",            // es-AR es-ES es-MX gl
    "Navegación Privada de $1",         // es-CL
    "$1 (privaatne veebilehitsemine)",  // et
    "$1 Nabigatze Pribatua",            // eu
    "$1 مرور ناشناس",                   // fa
    "$1 — Yksityinen selaus",           // fi
    "Navigation privée de $1",          // fr
    "$1 Navigazion privade",            // fur
    "$1-priveenavigaasje",              // fy-NL
    "Brabhsadh prìobhaideach $1",       // gd
    "$1 Kundaha ñemi",                  // gn
    "גלישה פרטית של $1",                // he
    "$1 privatno pregledavanje",        // hr
    "$1 privát böngészés",              // hu
    "$1 գաղտնի դիտարկում",              // hy-AM
    "$1 Navigation private",            // ia
    "Meramban Privat $1",               // id
    "$1 huliðsvafur",                   // is
    "$1 Navigazione anonima",           // it
    "$1 プライベートブラウジング",      // ja
    "$1 პირადი თვალიერება",             // ka
    "$1 Tunigin tusligt",               // kab
    "$1 Жекелік шолу",                  // kk
    "$1 사생활 보호 모드",              // ko
    "$1 Navegaçion Privâ",              // lij
    "$1 privātā pārlūkošana",           // lv
    "$1 Pelayaran Peribadi",            // ms
    "$1 Privat nettlesing",             // nb-NO nn-NO
    "$1-privénavigatie",                // nl
    "$1 navegacion privada",            // oc
    "$1 ਪ੍ਰਾਈਵੇਟ ਬਰਾਊਜ਼ਿੰਗ",                // pa-IN
    "$1 — tryb prywatny",               // pl
    "$1 — navegação privativa",         // pt-BR
    "Navegação privada do $1",          // pt-PT
    "Modus privat da $1",               // rm
    "$1 Navigare privată",              // ro
    "Приватный просмотр $1",            // ru
    "$1 ᱯᱨᱟᱭᱣᱮᱴ ᱵᱽᱨᱟᱣᱩᱡᱤᱝ",             // sat
    "Navigatzione privada de $1",       // sc
    "Súkromné prehliadanie $1",         // sk
    "$1 نجی براؤزنگ",                   // skr
    "$1: Zasebno brskanje",             // sl
    "Shfletim Privat $1",               // sq
    "$1 - приватно прегледање",         // sr
    "$1 Privat surfning",               // sv-SE
    "$1 ఆంతరంగిక విహారణ",                  // te
    "Тамошобинии хусусии «$1»",         // tg
    "การเรียกดูแบบส่วนตัวใน $1",            // th
    "$1 Gizli Gezinti",                 // tr
    "Приватний перегляд $1",            // uk
    "$1 duyệt web riêng tư",            // vi
    "$1 隐私浏览",                      // zh-CN
    "$1 隱私瀏覽模式",                  // zh-TW
};

// The full brand names of Firefox's builds: a normal window's title is one of them, alone
// or after "<page> — ".
constexpr std::string_view kFirefoxBrands[] = {"Mozilla Firefox", "Firefox Developer Edition",
                                               "Firefox Nightly", "Firefox"};

// Every private Firefox title for every brand, lower-cased, with its bidi marks left out.
const std::vector<std::string>& firefoxPrivateTitles() {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> out;
    for (const auto format : kFirefoxPrivateFormats) {
      const auto at = format.find("$1");
      if (at == std::string_view::npos) {
        out.push_back(text::toLower(format));
        continue;
      }
      for (const auto brand : kFirefoxBrands) {
        out.push_back(text::toLower(std::string(format.substr(0, at)) + std::string(brand) +
                                    std::string(format.substr(at + 2))));
      }
    }
    return out;
  }();
  return titles;
}

// The text each format puts after the title, lower-cased: a title ending with one is a
// private window's. Those that are ASCII lower-case with a plain A-Z shift; the others only
// ever end a title beyond ASCII (lower-casing makes none of them ASCII), and are
// lower-cased, through ICU's case tables, when one first comes. Incognito suffixes count
// whichever application shows them; Guest ones ("(Gast)", "(host)") only in a browser's
// title, where no page can put them after the page's own title.
template <std::size_t N>
std::vector<std::string> suffixesOf(const std::string_view (&formats)[N], bool ascii) {
  std::vector<std::string> out;
  for (const auto format : formats) {
    const auto suffix = format.substr(format.find("$1") + 2);
    if (text::isAscii(suffix) == ascii) out.push_back(text::toLower(suffix));
  }
  return out;
}

const std::vector<std::string>& incognitoSuffixes(bool ascii) {
  if (ascii) {
    static const std::vector<std::string> asciiSuffixes =
        suffixesOf(kChromiumIncognitoFormats, true);
    return asciiSuffixes;
  }
  static const std::vector<std::string> otherSuffixes =
      suffixesOf(kChromiumIncognitoFormats, false);
  return otherSuffixes;
}

const std::vector<std::string>& guestSuffixes(bool ascii) {
  if (ascii) {
    static const std::vector<std::string> asciiSuffixes = suffixesOf(kChromiumGuestFormats, true);
    return asciiSuffixes;
  }
  static const std::vector<std::string> otherSuffixes = suffixesOf(kChromiumGuestFormats, false);
  return otherSuffixes;
}

// The Chromium family by application name (Chromium, Google Chrome, Brave, Edge, Vivaldi,
// Opera), lower-cased: the browsers that show the Guest formats.
bool isChromiumFamily(std::string_view lowerApp) {
  for (const auto word : {"chrom", "brave", "edge", "vivaldi", "opera"}) {
    if (text::contains(lowerApp, word)) return true;
  }
  return false;
}

// Whether the bundle or desktop-entry id is Firefox's.
bool isFirefox(std::string_view bundleID) {
  return bundleID == "firefox" || bundleID == "firefox-esr" || bundleID == "org.mozilla.firefox";
}

// The text without the bidirectional marks and isolates (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069): Chromium wraps a right-to-left title in them on X11 and
// not in the accessible name, so the two are compared without them.
std::string withoutBidiMarks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (byte(i) == 0xD8 && i + 1 < text.size() && byte(i + 1) == 0x9C) {
      ++i;
      continue;
    }
    if (byte(i) == 0xE2 && i + 2 < text.size()) {
      const unsigned b1 = byte(i + 1), b2 = byte(i + 2);
      if ((b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
          (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Whether a lower-cased title without bidi marks ends with a Firefox brand: a normal
// window's title.
bool endsWithFirefoxBrand(std::string_view lowerTitle) {
  for (const auto brand : kFirefoxBrands) {
    if (lowerTitle.ends_with(text::toLower(brand))) return true;
  }
  return false;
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

}  // namespace

// The accessible window that is the one titled `title`: named by the title, alone or
// with what a browser adds after it, or by one of Chromium's incognito or Guest formats.
bool SuppressPrivateWindow::namesWindow(std::string_view rawName, std::string_view rawTitle) {
  const std::string name = withoutBidiMarks(rawName), title = withoutBidiMarks(rawTitle);
  if (title.empty()) return false;
  if (name.starts_with(title)) return true;
  for (const auto format : kChromiumIncognitoFormats) {
    if (name == formatted(format, title)) return true;
  }
  for (const auto format : kChromiumGuestFormats) {
    if (name == formatted(format, title)) return true;
  }
  return false;
}

bool SuppressPrivateWindow::isPrivate(std::string_view appName,
                                      const std::optional<std::string>& title) {
  const std::string lowerTitle = title ? text::toLower(withoutBidiMarks(*title)) : std::string();
  if (lowerTitle.empty()) return false;
  const std::string lowerApp = text::toLower(appName);
  for (const auto& privateTitle : firefoxPrivateTitles()) {
    if (lowerTitle.ends_with(privateTitle)) return true;
  }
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
    if (!isChromiumFamily(lowerApp)) continue;
    for (const auto& suffix : guestSuffixes(ascii)) {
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

bool SuppressPrivateWindow::isWindowsOwnName(std::string_view name, std::string_view title) {
  return withoutBidiMarks(name) == withoutBidiMarks(title);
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
  // Firefox tells a private window from a normal one only by the end of its title: one
  // that ends with neither a private title nor the brand (a build or locale not known
  // here) says nothing either way.
  if (isFirefox(bundleID) && !endsWithFirefoxBrand(text::toLower(withoutBidiMarks(*read.title))))
    return {Privacy::unknown, std::nullopt};
  // A new window shows before its names reach the bus: nothing says yet that it is not
  // private.
  for (const auto& name : read.names) {
    if (namesWindow(name, *read.title)) return {Privacy::open, read.title};
  }
  return {Privacy::unknown, std::nullopt};
}

}  // namespace lumo
