// Desktop entries: an installed application's .desktop file as the index reads it (and
// names a window by), and an autostart entry as the login check reads it.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/perception/DesktopEntryIndex.hpp"
#include "kit/shell/AutostartEntry.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path applications = fuzz::scratch() / "applications";
  const auto input = fuzz::text(data, size);
  fuzz::write(applications / "org.example.App.desktop", input);
  const auto index = DesktopEntryIndex::load({applications});
  index.identify(std::nullopt, "app", "App");
  index.identify("org.example.App", std::nullopt, std::nullopt);
  AutostartEntry::isInEffect(input);
  return 0;
}
