#pragma once
// Every preview the application can show, by name: which entry takes it (the routing of
// PreviewRoute), which variant of that entry the name selects, and the images the run
// writes with their size rule and the time they are due. The render tool walks it, the
// dispatch and the entries read their variants from it, and the tests check both against
// it, so a preview is described once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/PreviewRoute.hpp"

namespace lumo {

// How an image's size follows from the surface it shows.
enum class PreviewSizeRule {
  logged,     // exactly the "(<w>x<h>)" its log line prints, times the device pixel ratio
  composite,  // the surface over a backdrop: larger than the surface by the margins
};

// What the surface inside an image is drawn with, for the check that it is not blank.
enum class PreviewInk {
  card,     // a card's text and controls: light pixels and many colours
  dimLine,  // one line of grey text alone (an empty transcript): dimmer, fewer pixels
};

enum class PreviewFolder {
  temp,    // the process's temporary folder ("/tmp/" on a default system)
  assets,  // the preview assets folder under the user's cache
};

struct PreviewImage {
  PreviewFolder folder = PreviewFolder::temp;
  std::string fileName;
  PreviewSizeRule size = PreviewSizeRule::composite;
  int marginWidth = 0;  // composites only: the backdrop around the surface, in points
  int marginHeight = 0;
  int marginLeft = 0;  // where the surface sits in the composite
  int marginTop = 0;
  double dueSeconds = 0;  // after launching finishes
  PreviewInk ink = PreviewInk::card;
  bool operator==(const PreviewImage&) const = default;
};

struct PreviewPlan {
  std::string name;
  PreviewEntry entry = PreviewEntry::generic;
  // The entry's own variant: the name itself for a name the entry knows, else the entry's
  // fallback ("full" for the day card, "frozen" for toasts, "none" for executors …).
  std::string variant;
  // The notch drawer hosts a card when the frame takes its image.
  bool drawer = false;
  // Every image the run writes, the drawer image included.
  std::vector<PreviewImage> images;
  bool operator==(const PreviewPlan&) const = default;
};

struct PreviewCatalog {
  // The seconds after launching finishes when the entry runs, and when the frame takes
  // the drawer image.
  static constexpr double dispatchDelay = 1.0;
  static constexpr double drawerImageDelay = 2.5;
  // Backdrop margins of the composites.
  static constexpr int drawerMarginWidth = 120, drawerMarginHeight = 60;
  static constexpr int islandMarginWidth = 140, islandMarginHeight = 70;
  static constexpr int takeoverMarginWidth = 240, takeoverMarginHeight = 180;

  // The names `make previews` renders, in a stable order.
  static const std::vector<std::string>& names();
  // What any name does, known or not. A name that cannot be part of a file name ("/",
  // "..", NUL, invalid UTF-8, too long) still shows its surface but expects no image.
  static PreviewPlan lookup(std::string_view name);
  // The day-card entry's variants; anything else shows the full card.
  static std::string dayCardVariant(std::string_view name);
  // A name usable inside a file name of the temporary folder.
  static bool isFileSafe(std::string_view name);
};

// What the island preview's name selects: substrings anywhere in the name, "alert" before
// "working".
struct IslandPreviewChoice {
  bool flat = false;
  bool expanded = false;
  enum class Sample { call, alert, working } sample = Sample::call;
  bool operator==(const IslandPreviewChoice&) const = default;
  static IslandPreviewChoice from(std::string_view name);
};

}  // namespace lumo
