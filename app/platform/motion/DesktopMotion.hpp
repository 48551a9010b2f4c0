#pragma once
// The desktop's reduce-motion setting: GNOME's org.gnome.desktop.interface
// enable-animations. Looked up without aborting: where the schema or the key is not
// installed, motion stays on.
namespace lumo {

struct DesktopMotion {
  // True when the desktop asks for less motion. Read afresh at every call.
  static bool reduced();
  // The same reading for any Boolean "enable" key; false when the schema or key is missing.
  static bool switchedOff(const char* schemaId, const char* key);
};

}  // namespace lumo
