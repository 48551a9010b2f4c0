// The shell's small outside texts: a fetched update manifest and its detached signature
// (the input up to its first NUL byte, then the rest), checked against a key of its own;
// the same bytes as a manifest, survey answers, a draft class and the summon shortcut,
// each read back from its own encoding.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/drafting/DraftClass.hpp"
#include "kit/shell/HotkeyConfig.hpp"
#include "kit/shell/PMFSurvey.hpp"
#include "kit/shell/UpdateChecker.hpp"

using namespace lumo;

namespace {

// The public half of the seed signer's key (private seed 32 bytes of 0x42, see
// MakeCorpus.cpp), so the seed manifest verifies and its reading is reached.
constexpr const char* kSeedKey = "IVL40Zt5HSRFMkLhXy6rbLfP+ntqXtMAl5YOBpiB2xI=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text(data, size);
  const auto [manifestBytes, signature] = fuzz::split(input);
  const UpdateChecker::Fetched fetched{std::string(manifestBytes), std::string(signature)};

  const UpdateCheckConfig config{true, "https://lumo.example/manifest.json", kSeedKey};
  UpdateChecker::check("1.3.0", config, {}, [&](const std::string&) { return fetched; });
  if (const auto manifest = UpdateManifest::fromJson(fetched.manifest))
    fuzz::expect(UpdateManifest::fromJson(manifest->toJson()) == manifest,
                 "update manifest changed when read back");

  if (const auto hotkey = HotkeyConfig::decode(input)) {
    fuzz::expect(HotkeyConfig::decode(hotkey->encoded()) == hotkey,
                 "summon shortcut changed when read back");
    hotkey->displayString();
    hotkey->shortcutText();
  }
  if (const auto draftClass = parseDraftClass(input))
    fuzz::expect(parseDraftClass(toString(*draftClass)) == draftClass,
                 "draft class changed when read back");
  parsePMFDisappointment(input);

  const auto json = parseJson(input);
  if (!json) return 0;
  if (const auto response = fuzz::decode<PMFResponse>(*json)) {
    fuzz::roundTrip(*response, "survey answers changed when read back");
    PMFSurvey::renderReport(PMFSurvey::score({*response}, 2));
  }
  if (const auto draftClass = fuzz::decode<DraftClass>(*json))
    fuzz::roundTrip(*draftClass, "draft class changed when read back");
  return 0;
}
