#include "kit/model/EgressLedger.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/StrictJson.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

// The line format. Lines are compact JSON with the keys in declaration order, written by
// nlohmann::json: '"', '\\' and control characters are escaped, "/" and non-ASCII text
// are written as they are (UTF-8), and "byteCount" appears as `"byteCount":<n>`. Readers
// look keys up by name, and no hash is taken over this text: the chain hash is computed
// from the decoded values (see computeHash), which survive any faithful re-encoding.

namespace {

using OJson = nlohmann::ordered_json;

constexpr std::size_t kMinBoxBytes = 12 + 16;  // nonce + tag
constexpr std::string_view kTombstonePrefix = "payload purged ";

std::string sidecarName(const std::string& hash, std::string_view extension) {
  return hash + std::string(extension);
}

}  // namespace

EgressLedgerEntry::EgressLedgerEntry(std::string ts, std::optional<std::string> space,
                                     std::string policy, std::string model, bool allowed,
                                     std::map<std::string, std::int64_t> redactionRulesFired,
                                     std::int64_t byteCount, std::string payloadSHA256,
                                     std::string prevChainHash)
    : EgressLedgerEntry(Decoded{}, std::move(ts), std::move(space), std::move(policy),
                        std::move(model), allowed, std::move(redactionRulesFired), byteCount,
                        std::move(payloadSHA256), std::move(prevChainHash), std::string()) {
  hash = recomputedHash();
}

EgressLedgerEntry::EgressLedgerEntry(Decoded, std::string ts, std::optional<std::string> space,
                                     std::string policy, std::string model, bool allowed,
                                     std::map<std::string, std::int64_t> redactionRulesFired,
                                     std::int64_t byteCount, std::string payloadSHA256,
                                     std::string prevChainHash, std::string hash)
    : ts(std::move(ts)),
      space(std::move(space)),
      policy(std::move(policy)),
      model(std::move(model)),
      allowed(allowed),
      redactionRulesFired(std::move(redactionRulesFired)),
      byteCount(byteCount),
      payloadSHA256(std::move(payloadSHA256)),
      prevChainHash(std::move(prevChainHash)),
      hash(std::move(hash)) {}

std::string EgressLedgerEntry::hashInput(
    const std::string& ts, const std::optional<std::string>& space, const std::string& policy,
    const std::string& model, bool allowed,
    const std::map<std::string, std::int64_t>& redactionRulesFired, std::int64_t byteCount,
    const std::string& payloadSHA256, const std::string& prevChainHash) {
  // The map is ordered by label bytes, which is Unicode scalar order for UTF-8 and the
  // plain order of the ASCII mask labels.
  std::string rules;
  for (const auto& [label, count] : redactionRulesFired) {
    if (!rules.empty()) rules += ',';
    rules += label;
    rules += '=';
    rules += std::to_string(count);
  }
  std::string input;
  input.reserve(ts.size() + policy.size() + model.size() + rules.size() + 200);
  input += ts;
  input += '|';
  input += space.value_or("");
  input += '|';
  input += policy;
  input += '|';
  input += model;
  input += '|';
  input += allowed ? "1" : "0";
  input += '|';
  input += rules;
  input += '|';
  input += std::to_string(byteCount);
  input += '|';
  input += payloadSHA256;
  input += '|';
  input += prevChainHash;
  return input;
}

std::string EgressLedgerEntry::computeHash(
    const std::string& ts, const std::optional<std::string>& space, const std::string& policy,
    const std::string& model, bool allowed,
    const std::map<std::string, std::int64_t>& redactionRulesFired, std::int64_t byteCount,
    const std::string& payloadSHA256, const std::string& prevChainHash) {
  return crypto::sha256Hex(hashInput(ts, space, policy, model, allowed, redactionRulesFired,
                                     byteCount, payloadSHA256, prevChainHash));
}

std::string EgressLedgerEntry::recomputedHash() const {
  return computeHash(ts, space, policy, model, allowed, redactionRulesFired, byteCount,
                     payloadSHA256, prevChainHash);
}

std::string EgressLedgerEntry::toLine() const {
  OJson line;
  line["ts"] = ts;
  if (space) line["space"] = *space;
  line["policy"] = policy;
  line["model"] = model;
  line["allowed"] = allowed;
  line["redactionRulesFired"] = OJson::object();
  for (const auto& [label, count] : redactionRulesFired) line["redactionRulesFired"][label] = count;
  line["byteCount"] = byteCount;
  line["payloadSHA256"] = payloadSHA256;
  line["prevChainHash"] = prevChainHash;
  line["hash"] = hash;
  return line.dump();
}

std::optional<EgressLedgerEntry> EgressLedgerEntry::fromLine(std::string_view line) {
  const auto parsed = parseJson(line);  // depth-bounded; invalid UTF-8 reads as no entry
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;

  const std::string* ts = strict::textField(j, "ts");
  const std::string* policy = strict::textField(j, "policy");
  const std::string* model = strict::textField(j, "model");
  const std::string* sha = strict::textField(j, "payloadSHA256");
  const std::string* prev = strict::textField(j, "prevChainHash");
  const std::string* hash = strict::textField(j, "hash");
  if (!ts || !policy || !model || !sha || !prev || !hash) return std::nullopt;

  std::optional<std::string> space;
  if (auto it = j.find("space"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    space = it->get<std::string>();
  }
  auto allowed = j.find("allowed");
  if (allowed == j.end() || !allowed->is_boolean()) return std::nullopt;
  auto byteCountMember = j.find("byteCount");
  if (byteCountMember == j.end()) return std::nullopt;
  auto byteCount = strict::wholeNumber(*byteCountMember);
  if (!byteCount) return std::nullopt;
  auto rulesMember = j.find("redactionRulesFired");
  if (rulesMember == j.end() || !rulesMember->is_object()) return std::nullopt;
  std::map<std::string, std::int64_t> rules;
  for (const auto& [label, value] : rulesMember->items()) {
    auto count = strict::wholeNumber(value);
    if (!count) return std::nullopt;
    rules[label] = *count;
  }

  // The stored hash is kept as read; verifying recomputes it.
  return EgressLedgerEntry(Decoded{}, *ts, std::move(space), *policy, *model, allowed->get<bool>(),
                           std::move(rules), *byteCount, *sha, *prev, *hash);
}

EgressLedger::EgressLedger(const Workspace& workspace, crypto::Bytes sidecarKey)
    : chainURL_(workspace.agentDir() / "egress-ledger.jsonl"),
      sidecarsDir_(workspace.agentDir() / "egress-sidecars"),
      sidecarKey_(std::move(sidecarKey)) {
  std::error_code ignored;
  std::filesystem::create_directories(sidecarsDir_, ignored);
}

std::vector<EgressLedger::ChainLine> EgressLedger::readLines(bool* readable) const {
  std::vector<ChainLine> out;
  // Only a regular file is read: a FIFO or a device there would block or never end.
  const auto content = readFile(chainURL_);
  if (readable) {
    // No file yet is an empty chain; something there that does not read is not.
    std::error_code ec;
    *readable = content || std::filesystem::symlink_status(chainURL_, ec).type() ==
                               std::filesystem::file_type::not_found;
  }
  if (!content) return out;
  // Line by line: a line that is not UTF-8 or does not decode is skipped on its own, so
  // one damaged byte never hides (or "verifies") the rest of the chain.
  std::string_view rest(*content);
  out.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
  std::size_t lineNumber = 0;
  while (!rest.empty()) {
    ++lineNumber;
    const auto nl = rest.find('\n');
    const std::string_view piece = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (piece.empty()) continue;
    out.push_back({lineNumber, EgressLedgerEntry::fromLine(piece)});
  }
  return out;
}

std::vector<EgressLedgerEntry> EgressLedger::entries() const {
  std::vector<EgressLedgerEntry> out;
  for (auto& line : readLines()) {
    if (line.entry) out.push_back(std::move(*line.entry));
  }
  return out;
}

// The hash of the last line that decodes, read from the end of the file so a record
// costs the same in a ledger of a hundred lines as in one of a hundred thousand.
EgressLedger::ChainEnd EgressLedger::chainEnd(int fd, std::uint64_t size) const {
  ChainEnd end{std::string(genesisHash)};
  // A line is a few hundred bytes: a small first window (just the line this ledger
  // appended, when it is likely still the last), grown when it cuts the last line.
  std::uint64_t window = knownEnd_ ? knownEnd_->line.size() + 2 : 4 * 1024;
  for (bool first = true;; first = false) {
    const std::uint64_t from = size > window ? size - window : 0;
    std::string buffer(static_cast<std::size_t>(size - from), '\0');
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const ssize_t n = ::pread(fd, buffer.data() + filled, buffer.size() - filled,
                                static_cast<off_t>(from + filled));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
    // A last byte that could not be read gets a line feed before the next line: an empty
    // line reads as nothing, a torn one would swallow the next.
    if (first) end.endsWithLineFeed = size == 0 || (filled == size - from && buffer.back() == '\n');

    std::size_t stop = buffer.size();
    end.unreadableAfter = 0;
    while (stop > 0) {
      const auto nl = buffer.rfind('\n', stop - 1);
      if (nl == std::string::npos && from > 0) break;  // the window cut this line
      const std::size_t begin = nl == std::string::npos ? 0 : nl + 1;
      if (begin < stop) {
        const auto piece = std::string_view(buffer).substr(begin, stop - begin);
        if (knownEnd_ && piece == knownEnd_->line) {
          end.hash = knownEnd_->hash;
          end.ownLine = true;
          return end;
        }
        if (auto entry = EgressLedgerEntry::fromLine(piece)) {
          end.hash = std::move(entry->hash);
          return end;
        }
        ++end.unreadableAfter;
      }
      if (nl == std::string::npos) break;
      stop = nl;
    }
    if (from == 0) return end;
    window *= 4;
  }
}

namespace {

// A sealed payload's or a tombstone's temporary that a killed write left.
bool isSidecarLeftover(const std::string& name) {
  return name.starts_with(".") &&
         (text::contains(name, ".enc.tmp-") || text::contains(name, ".tombstone.tmp-"));
}

}  // namespace

void EgressLedger::writeSidecar(const std::string& hash, const std::string& payload) const {
  try {
    const crypto::Bytes box = crypto::aesGcmSeal(sidecarKey_, payload);
    writeFileAtomically(sidecarsDir_ / sidecarName(hash, ".enc"), crypto::toString(box));
  } catch (const std::exception& e) {
    // No sidecar: the chain line still records the attempt and the payload's hash.
    log("privacy", std::string("egress ledger: payload not kept: ") + e.what());
  }
}

void EgressLedger::removeSidecarLeftovers() const {
  std::error_code ec;
  std::vector<std::filesystem::path> leftovers;
  for (std::filesystem::directory_iterator it(sidecarsDir_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (isSidecarLeftover(name)) leftovers.push_back(it->path());
  }
  for (const auto& leftover : leftovers) std::filesystem::remove(leftover, ec);
}

namespace {

[[noreturn]] void appendFailed(std::string_view what, const std::filesystem::path& path,
                               int error) {
  throw Error(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

bool sameFile(const OpenFileFacts& a, std::uint64_t device, std::uint64_t inode) {
  return a.device == device && a.inode == inode;
}

// The chain opened for appends: created 0600 (with its folder) when missing, refused when
// something other than a regular file sits there. With `lockChain`, the chain's own flock
// keeps two appenders from judging its last byte at once. Throws Error.
UniqueFd openForAppend(const std::filesystem::path& path, bool lockChain, OpenFileFacts& facts) {
  for (bool madeFolder = false;;) {
    // O_NONBLOCK: a FIFO in the chain's place must not hold the open (and the lock) forever.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd && errno == ENOENT && !madeFolder) {
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);
      madeFolder = true;
      continue;
    }
    if (!fd) appendFailed("cannot open", path, errno);
    if (lockChain) {
      while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) appendFailed("cannot lock", path, errno);
      }
    }
    const auto opened = openFileFacts(fd.get());
    if (!opened) appendFailed("cannot inspect", path, errno);
    if (!opened->regular) appendFailed("cannot append to", path, EINVAL);
    // Replaced or removed between the open and now: the line belongs in the file there now.
    if (opened->links == 0) continue;
    facts = *opened;
    return fd;
  }
}

// Releases an flock on leaving, exceptions included. Explicitly: a child forked meanwhile
// shares the descriptor, and closing ours would not release it.
struct FlockRelease {
  int fd;
  ~FlockRelease() {
    if (fd >= 0) ::flock(fd, LOCK_UN);
  }
};

}  // namespace

bool EgressLedger::lockForRecord() {
  const auto lockPath = FileLock::lockPath(chainURL_);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!lockFile_.fd) {
      std::error_code ignored;
      std::filesystem::create_directories(lockPath.parent_path(), ignored);
      UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
      const auto facts = fd ? openFileFacts(fd.get()) : std::nullopt;
      if (!facts) return false;
      lockFile_ = HeldFile{std::move(fd), facts->device, facts->inode};
    }
    int rc;
    do {
      rc = ::flock(lockFile_.fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      lockFile_ = HeldFile{};
      return false;
    }
    // Locked, but on the file the path still names? One removed meanwhile would exclude
    // nobody who opens the path now.
    if (const auto now = pathFileFacts(lockPath, true);
        now && sameFile(*now, lockFile_.device, lockFile_.inode)) {
      return true;
    }
    ::flock(lockFile_.fd.get(), LOCK_UN);
    lockFile_ = HeldFile{};
  }
  return false;
}

EgressLedgerEntry EgressLedger::append(const std::optional<std::string>& space,
                                       const std::string& policy, const std::string& model,
                                       bool allowed,
                                       const std::map<std::string, std::int64_t>& rules,
                                       std::int64_t byteCount, const std::string& payloadSHA,
                                       const std::string& ts, bool locked) {
  // Under the lock file's lock every appender of the chain is excluded, and the held
  // descriptor serves while the path still names its file. Without it, a descriptor of its
  // own, flocked.
  UniqueFd unlockedFd;
  FlockRelease releaseChain{-1};
  int fd = -1;
  std::uint64_t size = 0;
  if (const auto now = locked && chain_.fd ? pathFileFacts(chainURL_, true) : std::nullopt;
      now && now->regular && now->links > 0 && sameFile(*now, chain_.device, chain_.inode)) {
    fd = chain_.fd.get();
    size = now->size;
  } else {
    chain_ = HeldFile{};
    OpenFileFacts facts;
    UniqueFd opened = openForAppend(chainURL_, !locked, facts);
    size = facts.size;
    fd = opened.get();
    if (locked) {
      chain_ = HeldFile{std::move(opened), facts.device, facts.inode};
    } else {
      unlockedFd = std::move(opened);
      releaseChain.fd = fd;
    }
  }
  const ChainEnd end = chainEnd(fd, size);
  if (!end.ownLine) leftoversDue_ = true;
  knownEnd_.reset();
  if (end.unreadableAfter > 0) {
    // Chaining past them is allowed, but what they recorded is gone: say so, once (after
    // this record they are no longer the end).
    log("privacy", "egress ledger: " + std::to_string(end.unreadableAfter) +
                       " unreadable line(s) at the end of the chain are lost; chaining onto "
                       "the last readable entry");
  }
  EgressLedgerEntry entry(ts, space, policy, model, allowed, rules, byteCount, payloadSHA,
                          end.hash);
  std::string line = entry.toLine();
  // One write through O_APPEND, a line feed first when a torn line ends the file.
  std::string bytes;
  bytes.reserve(line.size() + 2);
  if (!end.endsWithLineFeed) bytes += '\n';
  bytes.append(line).append("\n");
  for (std::string_view rest(bytes); !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      // A full disk can take part of the line: cut back to where it started, so what is
      // there reads as it did (a failed cut leaves a torn line, which the next append closes).
      [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(size));
      appendFailed("cannot append to", chainURL_, error);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  knownEnd_ = KnownEnd{std::move(line), entry.hash};
  return entry;
}

EgressLedgerEntry EgressLedger::record(const EgressAttempt& attempt, TimePoint at) {
  // Stored text is valid UTF-8, so the line always encodes and decodes to the very
  // values the hash was computed from.
  std::optional<std::string> space;
  if (attempt.space) space = text::sanitizeUtf8(*attempt.space);
  std::map<std::string, std::int64_t> rules;
  for (const auto& [label, count] : attempt.redactionRulesFired) {
    rules[text::sanitizeUtf8(label)] += count;
  }
  const std::string policy = text::sanitizeUtf8(attempt.policy);
  const std::string model = text::sanitizeUtf8(attempt.model);
  const auto byteCount = static_cast<std::int64_t>(attempt.payload.size());
  const std::string payloadSHA = crypto::sha256Hex(attempt.payload);
  const std::string ts = formatIso(at);

  const std::lock_guard<std::mutex> serial(recordMutex_);
  const bool locked = lockForRecord();
  const FlockRelease unlock{locked ? lockFile_.fd.get() : -1};
  auto entry = [&] {
    try {
      return append(space, policy, model, attempt.allowed, rules, byteCount, payloadSHA, ts,
                    locked);
    } catch (const std::exception& e) {
      // What leaves the machine unrecorded breaks the ledger's promise: the caller refuses
      // the request, as when there is no key.
      log("privacy", std::string("egress ledger: attempt not recorded: ") + e.what());
      throw Error(std::string("egress not recorded: ") + e.what());
    }
  }();
  // A sidecar write killed mid-way left a temporary. Every writer writes its line before
  // its sidecar, under this lock, so one was killed since this ledger last looked only when
  // another writer's line ends the chain: the folder is listed then (and at the first
  // record), not at every record, whose cost would grow with the sidecars kept. Never
  // unlocked: another writer's live temporary would go.
  if (locked && leftoversDue_) {
    removeSidecarLeftovers();
    leftoversDue_ = false;
  }
  if (attempt.allowed && !attempt.payload.empty()) writeSidecar(entry.hash, attempt.payload);
  return entry;
}

namespace {

ChainVerification broken(std::size_t line, std::string reason) {
  ChainVerification result;
  result.ok = false;
  result.firstBadLine = line;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

ChainVerification EgressLedger::verify() const { return verifyLines(readLines()); }

EgressLedger::Reading EgressLedger::readVerified() const {
  auto lines = readLines();
  Reading reading;
  reading.verified = verifyLines(lines).ok;
  reading.entries.reserve(lines.size());
  for (auto& line : lines) {
    if (line.entry) reading.entries.push_back(std::move(*line.entry));
  }
  return reading;
}

ChainVerification EgressLedger::verifyLines(const std::vector<ChainLine>& lines) {
  std::string expected(genesisHash);
  // Lines that do not decode are invisible to the chain; one between two readable entries
  // only matters when the next readable entry no longer links up.
  std::optional<std::size_t> firstUnreadable;
  for (const auto& [line, entry] : lines) {
    if (!entry) {
      if (!firstUnreadable) firstUnreadable = line;
      continue;
    }
    if (entry->prevChainHash != expected) {
      if (firstUnreadable) return broken(*firstUnreadable, "it does not decode (torn or damaged)");
      return broken(line, "its prevChainHash does not name the entry before it");
    }
    if (entry->recomputedHash() != entry->hash) {
      return broken(line, "its hash does not match its values");
    }
    expected = entry->hash;
    firstUnreadable.reset();
  }
  ChainVerification result;
  if (firstUnreadable) {
    result.unreadableTail = firstUnreadable;
    result.reason =
        "the lines from it on do not decode (torn or damaged); what they recorded is lost";
  }
  return result;
}

bool EgressLedger::verifyChain() const { return verify().ok; }

bool EgressLedger::sidecarOnDisk(const std::string& hash) const {
  if (!isSha256Hex(hash)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(sidecarsDir_ / sidecarName(hash, ".enc"), ec);
}

SidecarPayload EgressLedger::payload(const std::string& hash) const {
  // A hash names a file only when it is one: 64 lower-case hex digits.
  if (!isSha256Hex(hash)) return SidecarNotFound{};

  std::optional<std::string> expectedSHA;
  for (const auto& entry : entries()) {
    if (entry.hash == hash) expectedSHA = entry.payloadSHA256;
  }
  if (expectedSHA) {
    if (auto box = readFile(sidecarsDir_ / sidecarName(hash, ".enc"));
        box && box->size() >= kMinBoxBytes) {
      try {
        auto plain = crypto::aesGcmOpen(sidecarKey_, crypto::toBytes(*box));
        // A sidecar renamed to another entry's hash opens but is not that entry's payload.
        if (plain && crypto::sha256Hex(*plain) == *expectedSHA) {
          return SidecarPresent{std::move(*plain)};
        }
      } catch (const std::exception&) {
      }
    }
  }
  if (auto tombstone = readFile(sidecarsDir_ / sidecarName(hash, ".tombstone"));
      tombstone && text::isValidUtf8(*tombstone)) {
    return SidecarPurged{std::move(*tombstone)};
  }
  return SidecarNotFound{};
}

int EgressLedger::purgeWhere(const std::function<bool(const EgressLedgerEntry&)>& drop,
                             bool* chainRead) {
  const std::string tombstone =
      std::string(kTombstonePrefix) + formatIso(std::chrono::system_clock::now());
  // Under the chain's lock, as every sidecar and tombstone write is: the leftovers of one
  // killed mid-write are then never another's live temporary.
  return FileLock::withLock(chainURL_, [&] {
    // A purge killed mid-way left its tombstones' temporaries; none is live under the lock.
    removeSidecarLeftovers();
    int count = 0;
    for (auto& line : readLines(chainRead)) {
      if (!line.entry) continue;
      const EgressLedgerEntry& entry = *line.entry;
      if (!entry.allowed || !drop(entry)) continue;
      if (!isSha256Hex(entry.hash)) continue;
      const auto sidecar = sidecarsDir_ / sidecarName(entry.hash, ".enc");
      std::error_code ec;
      if (!std::filesystem::exists(sidecar, ec)) continue;
      // A sidecar that could not be removed is still readable: no tombstone, not counted.
      if (!std::filesystem::remove(sidecar, ec) || ec) continue;
      try {
        writeFileAtomically(sidecarsDir_ / sidecarName(entry.hash, ".tombstone"), tombstone);
      } catch (const std::exception&) {
      }
      ++count;
    }
    return count;
  });
}

int EgressLedger::purgeMadeIn(const std::function<bool(TimePoint)>& inWindow) {
  bool chainRead = true;
  return purgeWhere(
      [&](const EgressLedgerEntry& entry) {
        const auto at = parseIso(entry.ts);
        return at && inWindow(*at);
      },
      &chainRead);
}

int EgressLedger::keptUnjudged() const {
  bool chainRead = true;
  readLines(&chainRead);
  if (chainRead) return 0;
  int kept = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(sidecarsDir_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".enc") && !name.starts_with(".")) ++kept;
  }
  return kept;
}

int EgressLedger::purge(const std::optional<std::set<std::string>>& spaces) {
  if (!spaces || spaces->empty()) return 0;
  const std::string tombstone =
      std::string(kTombstonePrefix) + formatIso(std::chrono::system_clock::now());
  bool chainRead = true;
  int count = purgeWhere(
      [&](const EgressLedgerEntry& entry) { return entry.space && spaces->count(*entry.space); },
      &chainRead);
  // A chain that does not read names nothing, which would make every space's payloads
  // look orphaned: forgetting one space must not take the others.
  if (!chainRead) {
    log("egress", "the ledger could not be read; retained payloads of other spaces are kept");
    return count;
  }
  // Sealed payloads whose line no longer decodes: payload() cannot show them and their
  // space cannot be told, so every forget takes them. Under the chain's lock, so a record
  // between its line and its sidecar is never taken for one.
  count += FileLock::withLock(chainURL_, [&] {
    std::set<std::string> named;
    bool stillRead = true;
    for (auto& line : readLines(&stillRead)) {
      if (line.entry) named.insert(line.entry->hash);
    }
    if (!stillRead) return 0;
    std::vector<std::string> unnamed;
    std::vector<std::filesystem::path> leftovers;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sidecarsDir_, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // A sidecar write killed mid-way left its sealed bytes in a hidden temporary;
      // sidecars are written under this lock, so none is live now.
      if (isSidecarLeftover(name)) {
        leftovers.push_back(it->path());
        continue;
      }
      constexpr std::string_view kSealed = ".enc";
      if (!name.ends_with(kSealed)) continue;
      std::string hash = name.substr(0, name.size() - kSealed.size());
      if (isSha256Hex(hash) && !named.count(hash)) unnamed.push_back(std::move(hash));
    }
    for (const auto& leftover : leftovers) std::filesystem::remove(leftover, ec);
    int removed = 0;
    for (const auto& hash : unnamed) {
      if (!std::filesystem::remove(sidecarsDir_ / sidecarName(hash, ".enc"), ec) || ec) continue;
      try {
        writeFileAtomically(sidecarsDir_ / sidecarName(hash, ".tombstone"), tombstone);
      } catch (const std::exception&) {
      }
      ++removed;
    }
    return removed;
  });
  return count;
}

}  // namespace lumo
