#include "kit/memory/Workspace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/PersonText.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/BrainHardening.hpp"
#include "kit/memory/SoulTemplates.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// The most of a SPACE.md its header readers read: its header lines stand at the top, and a
// person may paste megabytes below them.
constexpr std::size_t kHeaderBytes = 64 * 1024;

// A person-edited text file read through the one rule (PersonText): `text` is nullopt
// when the file is missing or unreadable; `exists` tells those two apart. `partial` when a
// line was dropped (not UTF-8) or the read stopped at `prefixBytes`.
struct TextRead {
  std::optional<std::string> text;
  bool exists = false;
  bool partial = false;
};

TextRead readText(const fs::path& path, std::optional<std::size_t> prefixBytes = std::nullopt) {
  auto read = readPersonLines(path, prefixBytes);
  if (!read) {
    // Only a definite "no such file" is missing; a folder that cannot be searched (EACCES)
    // or any other error may hide a header, so it counts as present and unreadable.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return {std::nullopt, true};
    return {std::nullopt, errno != ENOENT && errno != ENOTDIR};
  }
  bool cut = false;
  if (prefixBytes) {
    struct stat st {};
    cut = ::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) > *prefixBytes;
  }
  return {read->text(), true, cut || read->undecodable > 0};
}

// Lines split at line feeds, empty lines dropped.
std::vector<std::string> nonEmptyLines(const std::string& text) {
  return text::split(text, "\n", /*omitEmpty=*/true);
}

std::optional<std::string> firstValue(const std::vector<std::string>& lines,
                                      std::string_view prefix) {
  for (const auto& line : lines) {
    if (text::startsWith(line, prefix)) return text::trimBlanks(line.substr(prefix.size()));
  }
  return std::nullopt;
}

// The number of lines of a MEMORY.md that begin with "- ", streamed: the file may be large.
std::size_t memoryLineCount(const fs::path& file) {
  std::size_t count = 0;
  forEachPersonLine(file, [&](std::string_view line) {
    if (text::startsWith(line, "- ")) ++count;
    return true;
  });
  return count;
}

// A space's display from its header as read: the first "# " line, or prettify(id).
std::string displayOf(const std::string& id, const TextRead& read) {
  if (!read.text) return Workspace::prettify(id);
  auto display = firstValue(nonEmptyLines(*read.text), "# ");
  if (!display || *display == id) return Workspace::prettify(id);
  return *display;
}

// A space's cloud policy from its header as read (see Workspace::cloudPolicy).
CloudPolicy policyOf(const TextRead& read) {
  if (!read.text) return read.exists ? CloudPolicy::onDeviceOnly : parseCloudPolicy(std::nullopt);
  auto value = firstValue(nonEmptyLines(*read.text), "cloud_policy:");
  // The policy line may be the one that did not read: fail closed.
  if (!value) return read.partial ? CloudPolicy::onDeviceOnly : parseCloudPolicy(std::nullopt);
  return parseCloudPolicy(*value);
}

[[noreturn]] void throwFileError(const std::string& what, const fs::path& path, int err) {
  throw Error(what + " " + path.string() + ": " + std::strerror(err));
}

void createFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw Error("cannot create folder " + folder.string() + ": " + ec.message());
}

std::string spaceHeader(const std::string& display, const std::string& role, CloudPolicy policy,
                        Workspace::SpaceOrigin origin) {
  // One line each: a line break in a proposed name or role would add header lines of its
  // own. Names come from a model's reply: no control character reaches the file.
  const auto clean = [](const std::string& s) {
    return text::withoutControls(text::singleLine(s));
  };
  return text::join(
      {"# " + clean(display), "", "role: " + clean(role), "cloud_policy: " + toString(policy), "",
       origin == Workspace::SpaceOrigin::named
           ? "<!-- You named this space. People & detection signals accrue here. -->"
           : "<!-- Lumo proposed this space from recurring evidence. People & detection "
             "signals accrue here. -->"},
      "\n");
}

bool folderExists(const fs::path& file) {
  std::error_code ec;
  return fs::is_directory(file.has_parent_path() ? file.parent_path() : fs::path("."), ec);
}

}  // namespace

Workspace::Workspace(fs::path root) : root_(std::move(root)) {}

fs::path Workspace::agentDir() const { return root_ / "agent"; }
fs::path Workspace::spacesDir() const { return root_ / "spaces"; }
fs::path Workspace::promiseJournalDir() const { return agentDir() / "promise-journal"; }
fs::path Workspace::scratchDir() const { return agentDir() / "scratch"; }

bool Workspace::isValidSpaceId(std::string_view id) { return isSafePathComponent(id); }

fs::path Workspace::spaceDir(std::string_view id) const {
  if (!isValidSpaceId(id)) {
    throw Error("refused space id \"" +
                text::sanitizeUtf8(text::replaceAll(id, std::string(1, '\0'), "\\0")) +
                "\": empty, \".\", \"..\" or holding \"/\" or NUL");
  }
  return spacesDir() / std::string(id);
}

bool Workspace::exists() const {
  std::error_code ec;
  return fs::exists(agentDir() / "SOUL.md", ec);
}

void Workspace::scaffold(const std::string& operatorName) const {
  createFolders(agentDir());
  createFolders(spacesDir());
  for (const auto& note : SoulTemplates::files(operatorName)) {
    const auto path = agentDir() / note.name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) continue;  // an edited note is never replaced
    writeFileAtomically(path, note.body);
  }
  BrainHardening::harden(*this);
}

void Workspace::ensureSpace(const std::string& id, const std::string& display,
                            const std::string& role, CloudPolicy policy, SpaceOrigin origin) const {
  const auto dir = spaceDir(id);
  const auto header = dir / "SPACE.md";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(header, ec))) return;
  createFolders(dir);
  // Checked again under the lock setCloudPolicy takes: a header another process wrote (and
  // perhaps sealed) since the first look is never replaced by a fresh one.
  FileLock::Guard guard(header);
  if (fs::exists(fs::symlink_status(header, ec))) return;
  // What a writer killed mid-write left; no live temporary exists while the lock is held.
  removeLeftoverTemporaries(header);
  writeFileAtomically(header, spaceHeader(display, role, policy, origin));
}

std::string Workspace::spaceDisplay(const std::string& id) const {
  if (!isValidSpaceId(id)) return prettify(id);
  return displayOf(id, readText(spaceDir(id) / "SPACE.md", kHeaderBytes));
}

CloudPolicy Workspace::cloudPolicy(const std::string& id) const {
  // Fail closed: a header we cannot trust must not let material leave the machine.
  if (!isValidSpaceId(id)) return CloudPolicy::onDeviceOnly;
  return policyOf(readText(spaceDir(id) / "SPACE.md", kHeaderBytes));
}

bool Workspace::setCloudPolicy(const std::string& id, CloudPolicy policy) const {
  if (!isValidSpaceId(id)) return false;
  const auto header = spaceDir(id) / "SPACE.md";
  // Read to write under one lock, so another process's policy change is never lost. A
  // missing header is refused first: taking the lock would create its folder.
  std::error_code ec;
  if (!fs::exists(header, ec)) return false;
  FileLock::Guard guard(header);
  // The whole file, as it is: a rewrite keeps every line the readers skip.
  auto bytes = readFile(header);
  if (!bytes) return false;

  auto lines = text::split(*bytes, "\n");  // empty lines kept: blank lines survive
  const std::string policyLine = "cloud_policy: " + toString(policy);
  auto startsWith = [](std::string_view prefix) {
    return [prefix](const std::string& line) { return text::startsWith(line, prefix); };
  };
  if (auto it = std::find_if(lines.begin(), lines.end(), startsWith("cloud_policy:"));
      it != lines.end()) {
    *it = policyLine;
  } else if (auto role = std::find_if(lines.begin(), lines.end(), startsWith("role:"));
             role != lines.end()) {
    lines.insert(role + 1, policyLine);
  } else {
    lines.insert(lines.begin() + std::min<std::size_t>(1, lines.size()), policyLine);
  }
  try {
    removeLeftoverTemporaries(header);
    writeFileAtomically(header, text::join(lines, "\n"));
  } catch (const std::exception&) {
    return false;  // the seal did not happen; the caller must not claim it did
  }
  return true;
}

std::vector<SpaceListing> Workspace::listSpaces() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(spacesDir(), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return {};
  std::sort(names.begin(), names.end());

  std::vector<SpaceListing> rows;
  for (const auto& name : names) {
    if (!isValidSpaceId(name)) continue;
    const auto dir = spacesDir() / name;
    std::error_code statError;
    if (!fs::exists(dir / "SPACE.md", statError)) continue;
    SpaceListing row;
    row.id = name;
    // One read of the header gives the role, the policy and the display.
    const auto read = readText(dir / "SPACE.md", kHeaderBytes);
    row.role = read.text ? firstValue(nonEmptyLines(*read.text), "role:").value_or("?") : "?";
    row.policy = policyOf(read);
    row.memoryLines = static_cast<int>(memoryLineCount(dir / "MEMORY.md"));
    row.display = displayOf(name, read);
    rows.push_back(std::move(row));
  }
  return rows;
}

void Workspace::appendSpaceMemory(const std::string& id,
                                  const std::vector<std::string>& lines) const {
  if (lines.empty()) return;
  append(lines, spaceDir(id) / "MEMORY.md");
}

std::vector<std::string> Workspace::recentMemory(const std::string& id, std::size_t limit) const {
  if (!isValidSpaceId(id) || limit == 0) return {};
  // Read back from the end: only the newest lines are wanted, however long the file grew
  // (the whisper asks on every switch).
  return lastPersonLines(spaceDir(id) / "MEMORY.md", limit,
                         [](std::string_view line) { return text::startsWith(line, "- "); })
      .value_or(std::vector<std::string>{});
}

void Workspace::appendInbox(const std::vector<std::string>& lines) const {
  append(lines, agentDir() / "inbox.md");
}

void Workspace::appendAmbient(const std::vector<std::string>& lines) const {
  append(lines, agentDir() / "MEMORY.md");
}

bool Workspace::rewrite(const fs::path& file, const Rewrite& change) {
  // The lock would create a missing folder: a space that has none gets nothing.
  if (!folderExists(file)) return false;
  FileLock::Guard guard(file);
  const auto next = change(readFile(file));
  if (!next) return false;
  // Temporaries of rewrites killed mid-write; no live one exists while the lock is held.
  removeLeftoverTemporaries(file);
  writeFileAtomically(file, *next);
  return true;
}

void Workspace::append(const std::vector<std::string>& lines, const fs::path& file) {
  if (lines.empty()) return;
  // Memory lines quote what a model wrote: its control characters stay out of the notes.
  std::string text = text::withoutControls(text::join(lines, "\n")) + "\n";
  if (!folderExists(file)) throwFileError("cannot append to", file, ENOENT);
  // A rewrite replaces the file by rename: without its lock this line could land in the
  // replaced file and be lost.
  FileLock::Guard guard(file);

  // No O_CREAT of folders: appending to a space that has no folder is an error. O_APPEND
  // with one write keeps concurrent appenders from overwriting each other.
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throwFileError("cannot append to", file, errno);
  UniqueFd owner(fd);

  struct stat st {};
  // Lines written into a FIFO or a device would vanish while reporting success.
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Error("cannot append to " + file.string() + ": not a regular file");
  }
  if (st.st_size > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text.insert(0, "\n");
  }
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // A full disk took part of the lines: cut back to where they started, so no half
      // memory line stays (every appender holds the lock, so nothing came after them).
      [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
      throwFileError("cannot append to", file, error);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

std::string Workspace::operatorName() const {
  auto read = readText(agentDir() / "USER.md", kHeaderBytes);
  if (!read.text) return "";
  for (const auto& line : nonEmptyLines(*read.text)) {
    const std::string trimmed = text::trimWhitespace(line);
    if (!text::startsWith(text::toLower(trimmed), "name:")) continue;
    std::string value = text::trimWhitespace(trimmed.substr(5));
    return value == "(set me)" ? "" : value;
  }
  return "";
}

std::string Workspace::slug(std::string_view name) {
  std::string out;
  bool lastWasSeparator = false;
  for (const auto& character : text::characters(text::toLower(name))) {
    if (text::isLetterOrNumber(character)) {
      out += character;
      lastWasSeparator = false;
    } else if (!lastWasSeparator) {
      out += '-';
      lastWasSeparator = true;
    }
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return "";
  const auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

std::string Workspace::prettify(std::string_view id) {
  // Folder names may hold any bytes: cut characters from one sanitised text, never mix its
  // lengths with the raw bytes.
  const std::string clean = text::sanitizeUtf8(id);
  std::vector<std::string> words;
  for (const auto& dashPiece : text::split(clean, "-", /*omitEmpty=*/true)) {
    for (const auto& piece : text::split(dashPiece, "_", /*omitEmpty=*/true)) {
      const std::string first = text::prefix(piece, 1);
      words.push_back(text::toUpper(first) + piece.substr(first.size()));
    }
  }
  return text::join(words, " ");
}

}  // namespace lumo
