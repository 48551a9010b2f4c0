/*
 * Builds a one-event calendar text, stores it in a folder closed to other users and asks the host
 * to open it. blockTime runs the chain: it picks the times and a fresh uid, finds a private
 * folder, composes the text, writes the file and opens it. A missing folder, a failed write or a
 * refused opening all end in the same fallback, the item's evidence. The helpers are static and
 * report failure as an empty optional, so the whole decision sits in blockTime.
 */
#include "kit/drafting/CalendarHold.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "kit/base/Files.hpp"
#include "kit/drafting/BriefActions.hpp"
#include "kit/drafting/DraftingHost.hpp"

namespace lumo {
namespace fs = std::filesystem;

namespace {

constexpr const char* kHoldReady =
    "\u2713 Calendar hold ready \u2014 review and save, or discard.\nNothing is booked until you "
    "confirm.";

// A folder we own, private to the operator; created when missing.
bool ensurePrivateFolder(const fs::path& folder) {
  // Creating first and accepting EEXIST avoids a gap between a check and the creation. What
  // already stands there is judged by the steps below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails the directory test even when it
  // points to a suitable folder.
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // An existing folder of ours with wider rights is tightened: for 0755 the masked bits are 055,
  // so it is set to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string CalendarHold::escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The text is scanned by bytes. Multi-byte line separators are matched as whole sequences, with
  // the length checked first, so a sequence cut off at the end is copied as it is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x85) {
      out += ' ';  // U+0085
      ++i;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += ' ';  // U+2028, U+2029
      // Together with the loop's own increment this passes all three bytes.
      i += 2;
    } else if (c == '\\' || c == ';' || c == ',') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string CalendarHold::basicUtc(TimePoint t) {
  // Dropping the dashes and colons turns "2025-03-04T09:15:00Z" into "20250304T091500Z".
  std::string iso = formatIso(t);
  std::string out;
  for (char c : iso)
    if (c != '-' && c != ':') out += c;
  return out;
}

std::string CalendarHold::text(const std::string& uid, const std::string& description,
                               const std::string& company, TimePoint start, TimePoint stamp) {
  const TimePoint end = start + std::chrono::seconds(lengthSeconds);
  return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Lumo//BlockTime//EN\nBEGIN:VEVENT\nUID:" + uid +
         "\nDTSTAMP:" + basicUtc(stamp) + "\nDTSTART:" + basicUtc(start) +
         "\nDTEND:" + basicUtc(end) + "\nSUMMARY:" + escapeText(description) +
         "\nDESCRIPTION:Blocked from Lumo \u00b7 " + escapeText(company) +
         "\nEND:VEVENT\nEND:VCALENDAR";
}

std::optional<fs::path> CalendarHold::privateFolder() {
  // An empty variable counts as unset, and a runtime folder that can't be made private falls
  // through to the temp folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const fs::path folder = fs::path(runtime) / "lumo";
    if (ensurePrivateFolder(folder)) return folder;
  }
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::nullopt;
  // The user id in the name keeps users who share one temp folder apart.
  const fs::path folder = temp / ("lumo-" + std::to_string(::getuid()));
  if (ensurePrivateFolder(folder)) return folder;
  return std::nullopt;
}

std::optional<fs::path> CalendarHold::write(const fs::path& folder, const std::string& uid,
                                            const std::string& text) {
  // The uid becomes part of a file name, so one such as "../x" is refused before any path is
  // built.
  if (!isSafePathComponent(uid)) return std::nullopt;
  const fs::path path = folder / ("lumo-block-" + uid + ".ics");
  // O_EXCL makes the call fail when the name exists, links included, and the mode applies from
  // creation, so the file is never readable by others for a moment.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::nullopt;
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop continues from the bytes done. An
    // interrupted call is repeated, while other failures remove the partial file.
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::error_code ec;
      fs::remove(path, ec);
      return std::nullopt;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) {
    std::error_code ec;
    fs::remove(path, ec);
    return std::nullopt;
  }
  return path;
}

void CalendarHold::blockTime(const BriefItem& item) {
  const TimePoint now = host_.now();
  const TimePoint start = now + std::chrono::seconds(startAfterSeconds);
  const std::string uid = host_.newUuid();
  const auto folder = privateFolder();
  std::optional<fs::path> file;
  if (folder)
    file = write(*folder, uid, text(uid, item.description, item.company, start, host_.now()));
  if (!file || !host_.openFile(file->string())) {
    actions_.showObligationEvidence(item);
    return;
  }
  // Reached only after the host accepted the file, so the notice never announces a hold that
  // wasn't opened.
  host_.showNotice(kHoldReady, 8);
}

}  // namespace lumo
