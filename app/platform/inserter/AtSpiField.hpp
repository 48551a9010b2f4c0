#pragma once
#include <cstddef>
#include <memory>

#include "kit/hands/DesktopAccess.hpp"

namespace lumo {

// The typist's view of a text field over AT-SPI, on any desktop that has the bus (X11 or
// Wayland): found by process, written and read in the unit its toolkit counts. Qt's bridge
// counts offsets and InsertText lengths in UTF-16 code units; GTK (through ATK) counts
// offsets in characters and InsertText lengths in UTF-8 bytes. A length in the wrong unit
// makes Qt pad the text with NULs or stray memory, which no D-Bus string can carry back:
// text() therefore answers only when what it read is as long as the field says it is.
struct AtSpiField {
  // The element holding the focus in an active window of process `pid`; an editable combo
  // box answers with the line edit inside it. Searches at most `searchLimit` elements.
  // Blocks on the accessibility worker: never call it for our own process.
  static std::unique_ptr<FocusedElement> focusedIn(int pid);
  // The same, saying when none was found because part of the tree did not answer in time.
  static FocusedLookup lookUp(int pid);

  static constexpr std::size_t searchLimit = 2000;
};

}  // namespace lumo
