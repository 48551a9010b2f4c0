// The settings file: the object read, and the defaults store loading it and writing one
// key back.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/memory/SettingsFile.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::scratch() / "settings.json";
  std::filesystem::remove_all(fuzz::scratch());
  fuzz::write(file, fuzz::text(data, size));
  SettingsFile::readObject(file);
  JsonFileDefaults defaults(file);
  defaults.value("lumo.perception.enabled");
  defaults.set("lumo.fuzz", Json(1));
  return 0;
}
