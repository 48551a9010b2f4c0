#pragma once
// The two halves of the preview render tool: the run of one preview (which grabs its
// windows before it quits) and the checks its parent makes of what the run left behind.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/shell/PreviewCatalog.hpp"

namespace lumo {

// What one preview run left in its folder: "tmp/" (its temporary folder), "cache/" (its
// XDG cache, with the preview assets under "lumo/ui/"), "stdout.txt" and the window grabs.
struct PreviewRun {
  std::filesystem::path folder;

  std::filesystem::path tempFolder() const { return folder / "tmp"; }
  std::filesystem::path cacheFolder() const { return folder / "cache"; }
  std::filesystem::path assetsFolder() const { return cacheFolder() / "lumo" / "ui"; }
  std::filesystem::path logFile() const { return folder / "stdout.txt"; }
  std::filesystem::path imagePath(const PreviewImage& image) const;
};

struct PreviewRender {
  // A run's folder under the tool's output folder: the name itself when it can be a
  // file name, else a spelled-out form that cannot leave the folder.
  static std::string folderName(const std::string& name);
  // The name as the tool prints it: control bytes, and every byte of a name that is not
  // UTF-8, as "\\xNN".
  static std::string printable(const std::string& name);
  // The name's bytes as lower-case hex, for a child's command line (Qt's arguments and
  // environment are text and would replace bytes that are not UTF-8); and back.
  static std::string hexName(const std::string& name);
  static std::optional<std::string> unhexName(const std::string& text);

  // Every visible top-level window to "window-<k>-<class>.png" in `folder`, with the
  // frames in "windows.txt" ("<file> <x> <y> <w> <h>"); the count.
  static int grabWindows(const std::filesystem::path& folder);

  // The problems of one finished run, none when it did what the catalog says: each image
  // exists, decodes, has the size of its rule at `dpr` and is not blank, its log line is
  // there, and no image the catalog does not expect was written.
  static std::vector<std::string> check(const PreviewPlan& plan, const PreviewRun& run,
                                        const std::string& log, double dpr);
  // One image alone (exists, decodes, size, not blank).
  static std::string checkImage(const PreviewImage& image, const std::filesystem::path& file,
                                const std::string& log, double dpr);
};

}  // namespace lumo
