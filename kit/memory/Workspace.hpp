#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/CloudPolicy.hpp"

namespace lumo {

// One row of Workspace::listSpaces().
struct SpaceListing {
  std::string id;
  std::string role;
  CloudPolicy policy = CloudPolicy::redacted;
  int memoryLines = 0;
  std::string display;  // as spaceDisplay gives it

  bool operator==(const SpaceListing&) const = default;
};

// The workspace folder: every store, ledger and journal computes its paths from `root`.
// Owns the operator-editable Markdown (the seven notes, SPACE.md headers, MEMORY.md
// lines). Caches nothing; copies are interchangeable.
//
// Space ids become path components, so every operation checks them: an empty id, ".",
// "..", or one holding "/" or NUL is refused (operations that throw throw lumo::Error;
// the others return their "nothing there" result). Nothing is ever written outside
// spaces/<id>/.
class Workspace {
 public:
  explicit Workspace(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path agentDir() const;           // root/agent
  std::filesystem::path spacesDir() const;          // root/spaces
  std::filesystem::path promiseJournalDir() const;  // root/agent/promise-journal
  std::filesystem::path scratchDir() const;         // root/agent/scratch

  // Whether `id` may name a space folder.
  static bool isValidSpaceId(std::string_view id);
  // root/spaces/<id>; throws lumo::Error for an invalid id.
  std::filesystem::path spaceDir(std::string_view id) const;

  // True once agent/SOUL.md exists.
  bool exists() const;
  // Creates agent/ and spaces/, writes each missing note (never overwriting an edited
  // one) and hardens the folder. Throws on folder or note failures.
  void scaffold(const std::string& operatorName) const;
  // Who brought a space in, as its header says: Lumo from recurring evidence, or the
  // person (named in the first-run ceremony, chosen as a target).
  enum class SpaceOrigin { proposed, named };
  // Creates spaces/<id>/SPACE.md when missing; an existing header is never rewritten.
  void ensureSpace(const std::string& id, const std::string& display, const std::string& role,
                   CloudPolicy policy, SpaceOrigin origin = SpaceOrigin::proposed) const;

  // The first "# " line of SPACE.md, or prettify(id).
  std::string spaceDisplay(const std::string& id) const;
  // The first "cloud_policy:" line through parseCloudPolicy; missing file or line reads
  // `redacted`; a SPACE.md that cannot be read for any reason but a definite "no such
  // file" (an unsearchable folder included) reads `onDeviceOnly`.
  CloudPolicy cloudPolicy(const std::string& id) const;
  // Rewrites (or inserts) the policy line. False when SPACE.md cannot be read or the
  // rewrite fails.
  bool setCloudPolicy(const std::string& id, CloudPolicy policy) const;
  // Every folder of spaces/ holding a SPACE.md, sorted by id (byte order).
  std::vector<SpaceListing> listSpaces() const;

  void appendSpaceMemory(const std::string& id, const std::vector<std::string>& lines) const;
  // The last `limit` lines of spaces/<id>/MEMORY.md that begin with "- ".
  std::vector<std::string> recentMemory(const std::string& id, std::size_t limit) const;
  void appendInbox(const std::vector<std::string>& lines) const;    // agent/inbox.md
  void appendAmbient(const std::vector<std::string>& lines) const;  // agent/MEMORY.md
  // Appends the lines plus a final line feed in one write (a line feed first when the
  // file does not end in one). An empty list touches nothing. A missing file is created;
  // a missing folder is not (throws). Throws lumo::Error (a failed write is cut back).
  // Holds the `rewrite` lock, so a rewrite never writes back over an appended line.
  static void append(const std::vector<std::string>& lines, const std::filesystem::path& file);
  // Read-modify-write of a notes file under the lock `append` takes: `change` gets the
  // file's bytes (nullopt when missing or unreadable) and returns the new bytes, or nullopt
  // to leave the file alone. The new bytes replace the file atomically. False, touching
  // nothing, when the folder is missing or `change` declined. Throws lumo::Error when the
  // write fails.
  using Rewrite = std::function<std::optional<std::string>(const std::optional<std::string>&)>;
  static bool rewrite(const std::filesystem::path& file, const Rewrite& change);

  // The "name:" value of agent/USER.md; "(set me)" or no such line gives "".
  std::string operatorName() const;

  // An id from a name: lower-cased; letters and numbers kept; every run of anything else
  // becomes one "-"; no "-" at either end. May be empty.
  static std::string slug(std::string_view name);
  // A readable name from an id: pieces between "-" and "_", first character upper-cased,
  // joined by blanks.
  static std::string prettify(std::string_view id);

 private:
  std::filesystem::path root_;
};

}  // namespace lumo
