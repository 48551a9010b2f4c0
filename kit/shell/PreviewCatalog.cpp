#include "kit/shell/PreviewCatalog.hpp"

#include <algorithm>
#include <array>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

constexpr double kEntryAt = PreviewCatalog::dispatchDelay;
constexpr double kDrawerAt = PreviewCatalog::dispatchDelay + PreviewCatalog::drawerImageDelay;
// The toast and island entries write their own images after these delays.
constexpr double kToastImageDelay = 1.0;
constexpr double kIslandImageDelay = 0.5;
// A file name of most file systems holds at most 255 bytes.
constexpr std::size_t kMaxFileName = 255;

// The day-card entry's names; every other name shows the full card.
constexpr std::array<std::string_view, 20> kDayCardVariants = {
    "empty",        "done",          "draft-review",    "promise",
    "promise-tray", "swap",          "whisper",         "ledger",
    "receipt",      "receipt-empty", "day-recent-call", "waiting",
    "precision",    "cite",          "showme",          "learned",
    "prov",         "edge",          "catch",           "tray-menu"};

// The onboarding pages the ceremony entry shows; two of them are day cards in the drawer.
constexpr std::array<std::string_view, 12> kCeremonyNames = {
    "cer-welcome",  "cer-blind", "cer-sealed", "cer-spaces",    "cer-ax",       "cer-deciding",
    "cer-watching", "cer-deaf",  "cer-replay", "cer-sampleday", "cer-sealed-1", "cer-sealed-50"};

// The sample activities of the toast entry: the ids of the pills each name leaves up.
struct ToastVariant {
  std::string_view name;
  std::vector<std::string_view> ids;
};
const std::vector<ToastVariant>& toastVariants() {
  static const std::vector<ToastVariant> variants = {
      {"toast-progress", {"preview-progress"}},
      {"toast-done", {"preview-done"}},
      {"toast-failed", {"preview-failed"}},
      {"toast-stack", {"preview-stack-a", "preview-stack-b"}},
      {"toast-long", {"preview-long"}},
  };
  return variants;
}

bool contains(std::string_view name, std::string_view part) {
  return name.find(part) != std::string_view::npos;
}

PreviewImage drawerImage(const std::string& name) {
  return {PreviewFolder::temp,
          "lumo-ui-drawer-" + name + ".png",
          PreviewSizeRule::composite,
          PreviewCatalog::drawerMarginWidth,
          PreviewCatalog::drawerMarginHeight,
          60,
          60,
          kDrawerAt};
}

// The two copies of a card rendered straight to images, sized as their log lines say.
void addCardImages(PreviewPlan& plan, const std::string& prefix, double due,
                   PreviewInk ink = PreviewInk::card) {
  for (const auto folder : {PreviewFolder::temp, PreviewFolder::assets}) {
    plan.images.push_back({folder,
                           (folder == PreviewFolder::temp ? "lumo-ui-" : "") + prefix + ".png",
                           PreviewSizeRule::logged, 0, 0, 0, 0, due, ink});
  }
}

void describeGeneric(PreviewPlan& plan) {
  plan.variant = PreviewCatalog::dayCardVariant(plan.name);
  // The tray's menu is rendered straight to an image: offscreen there is no tray to open it.
  if (plan.variant == "tray-menu") {
    addCardImages(plan, plan.name, kEntryAt);
    return;
  }
  plan.drawer = true;
  // The popovers of the evidence follow-ups are rendered 1.2 s after the entry.
  const double due = kEntryAt + 1.2;
  if (plan.variant == "showme") addCardImages(plan, "showme-popover", due);
  if (plan.variant == "prov") {
    addCardImages(plan, "prov-card", due);
    addCardImages(plan, "prov-popover", due);
  }
}

void describeCeremony(PreviewPlan& plan) {
  const bool known =
      std::find(kCeremonyNames.begin(), kCeremonyNames.end(), plan.name) != kCeremonyNames.end();
  // An unknown page name opens the ceremony at its first page.
  plan.variant = known ? plan.name : "cer-welcome";
  plan.drawer = plan.name == "cer-replay" || plan.name == "cer-sampleday";
}

void describeToast(PreviewPlan& plan) {
  plan.variant = "frozen";
  for (const auto& v : toastVariants()) {
    if (v.name != plan.name) continue;
    plan.variant = plan.name;
    for (const auto id : v.ids) {
      plan.images.push_back({PreviewFolder::temp, plan.name + "-" + std::string(id) + ".png",
                             PreviewSizeRule::logged, 0, 0, 0, 0, kEntryAt + kToastImageDelay});
    }
  }
}

void describeIsland(PreviewPlan& plan) {
  const IslandPreviewChoice c = IslandPreviewChoice::from(plan.name);
  plan.variant = std::string(c.flat ? "flat" : "notched") + "-" +
                 (c.expanded ? "expanded" : "compact") + "-" +
                 (c.sample == IslandPreviewChoice::Sample::alert     ? "alert"
                  : c.sample == IslandPreviewChoice::Sample::working ? "working"
                                                                     : "call");
  // The strip's image takes the drawer image's name; the drawer hosts nothing here.
  plan.images.push_back({PreviewFolder::temp, "lumo-ui-drawer-" + plan.name + ".png",
                         PreviewSizeRule::composite, PreviewCatalog::islandMarginWidth,
                         PreviewCatalog::islandMarginHeight, 70, 0, kEntryAt + kIslandImageDelay});
}

void describeExecutor(PreviewPlan& plan) {
  const bool known = plan.name == "executor-dryrun" || plan.name == "executor-replay";
  plan.variant = known ? plan.name : "none";
  plan.drawer = known;
  // The shown card is also rendered as the entry runs.
  if (known) addCardImages(plan, plan.name, kEntryAt);
}

void describeCall(PreviewPlan& plan) {
  static constexpr std::array<std::string_view, 10> known = {
      "call-summary-type", "call-summary-es",  "call-summary-unresolved", "call-history",
      "call-reopened",     "call-transcript",  "call-transcript-omitted", "call-transcript-empty",
      "call-live",         "call-summary-long"};
  const bool isKnown = std::find(known.begin(), known.end(), plan.name) != known.end();
  plan.variant = isKnown ? plan.name : "call-summary-type";
  plan.drawer = !plan.variant.starts_with("call-transcript");
  // A transcript view is not shown: it is rendered as a card 0.4 s after the entry. Without
  // segments it is the one grey line that says why.
  const bool noSegments =
      plan.variant == "call-transcript-omitted" || plan.variant == "call-transcript-empty";
  if (!plan.drawer) {
    addCardImages(plan, "drawer-" + plan.name, kEntryAt + 0.4,
                  noSegments ? PreviewInk::dimLine : PreviewInk::card);
  }
}

void describeInspector(PreviewPlan& plan) {
  const bool known = plan.name == "inspector-sealed" || plan.name == "inspector-audit" ||
                     plan.name == "inspector-egress";
  plan.variant = known ? plan.name : "inspector-facts";
}

void describeWeek(PreviewPlan& plan) {
  plan.variant = plan.name == "week-full" ? "week-full" : "week";
  plan.drawer = plan.variant == "week";
  // The card is also rendered once more, never shown, when the entry runs.
  if (plan.drawer) addCardImages(plan, "week", kEntryAt);
}

void describeTakeover(PreviewPlan& plan) {
  plan.variant = plan.name == "takeover-session" ? "takeover-session" : "takeover-call";
  // The takeover writes its own composite; the drawer hosts nothing.
  const double due = kEntryAt + 1.6;
  for (const auto folder : {PreviewFolder::temp, PreviewFolder::assets}) {
    plan.images.push_back({folder, plan.variant + ".png", PreviewSizeRule::composite,
                           PreviewCatalog::takeoverMarginWidth,
                           PreviewCatalog::takeoverMarginHeight, 120, 96, due});
  }
}

}  // namespace

const std::vector<std::string>& PreviewCatalog::names() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> n;
    for (const auto name : kCeremonyNames) n.emplace_back(name);
    for (const auto& v : toastVariants()) n.emplace_back(v.name);
    for (const char* island : {"island", "island-expanded", "island-alert", "island-working",
                               "island-flat", "island-flat-expanded-alert"}) {
      n.emplace_back(island);
    }
    for (const char* day :
         {"empty",     "done",   "draft-review", "promise",       "promise-tray",    "swap",
          "whisper",   "ledger", "receipt",      "receipt-empty", "day-recent-call", "waiting",
          "precision", "full",   "cite",         "showme",        "learned",         "prov",
          "edge",      "catch",  "tray-menu"}) {
      n.emplace_back(day);
    }
    for (const char* inspector :
         {"inspector-facts", "inspector-sealed", "inspector-audit", "inspector-egress"}) {
      n.emplace_back(inspector);
    }
    for (const char* call :
         {"call-summary-type", "call-summary-es", "call-summary-unresolved", "call-history",
          "call-reopened", "call-transcript", "call-transcript-omitted", "call-transcript-empty",
          "call-live", "call-summary-long"}) {
      n.emplace_back(call);
    }
    for (const char* more : {"health", "week", "week-full", "executor-dryrun", "executor-replay",
                             "takeover-session", "takeover-call"}) {
      n.emplace_back(more);
    }
    return n;
  }();
  return all;
}

std::string PreviewCatalog::dayCardVariant(std::string_view name) {
  const bool known =
      std::find(kDayCardVariants.begin(), kDayCardVariants.end(), name) != kDayCardVariants.end();
  return known ? std::string(name) : "full";
}

bool PreviewCatalog::isFileSafe(std::string_view name) {
  if (!text::isValidUtf8(name) || name.find('\0') != std::string_view::npos) return false;
  if (contains(name, "/") || contains(name, "..")) return false;
  // The longest file name a preview name goes into.
  return std::string("lumo-ui-drawer-").size() + name.size() + 4 <= kMaxFileName;
}

PreviewPlan PreviewCatalog::lookup(std::string_view name) {
  PreviewPlan plan;
  plan.name = std::string(name);
  plan.entry = PreviewRoute::entryFor(name);
  switch (plan.entry) {
    case PreviewEntry::ceremony:
      describeCeremony(plan);
      break;
    case PreviewEntry::inspector:
      describeInspector(plan);
      break;
    case PreviewEntry::call:
      describeCall(plan);
      break;
    case PreviewEntry::health:
      plan.variant = "health";
      plan.drawer = true;
      break;
    case PreviewEntry::week:
      describeWeek(plan);
      break;
    case PreviewEntry::toast:
      describeToast(plan);
      break;
    case PreviewEntry::executor:
      describeExecutor(plan);
      break;
    case PreviewEntry::takeover:
      describeTakeover(plan);
      break;
    case PreviewEntry::island:
      describeIsland(plan);
      break;
    case PreviewEntry::generic:
      describeGeneric(plan);
      break;
  }
  if (plan.drawer) plan.images.insert(plan.images.begin(), drawerImage(plan.name));
  if (!isFileSafe(name)) {
    // The takeover's files carry no name part; every other image would.
    std::erase_if(plan.images, [](const PreviewImage& image) {
      return !image.fileName.starts_with("takeover-");
    });
  }
  return plan;
}

IslandPreviewChoice IslandPreviewChoice::from(std::string_view name) {
  IslandPreviewChoice c;
  c.flat = contains(name, "flat");
  c.expanded = contains(name, "expanded");
  if (contains(name, "alert")) {
    c.sample = Sample::alert;
  } else if (contains(name, "working")) {
    c.sample = Sample::working;
  }
  return c;
}

}  // namespace lumo
