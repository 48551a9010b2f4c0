/*
 * Reads the text files under a folder, has an Extractor pull facts from each, and files the
 * results into spaces. ingestByFolder lets the first folder below the root name the space and
 * writes file by file. ingest extracts everything first and passes it to organize, which clusters
 * the files by their entities and sends those without a usable space to the inbox. Both routes
 * share gatherTextFiles, the sealed-space check in extract, and ingested. A space is ensured and
 * its signals seeded before memory lines or commitments are added to it.
 */
#include "kit/extraction/Librarian.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/extraction/NoteText.hpp"
#include "kit/extraction/SealedSpaces.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// Lower-casing lets "NOTES.TXT" through. A file named just ".md" has no extension for
// std::filesystem and is left out.
bool isTextExtension(const fs::path& path) {
  const std::string ext = text::toLower(path.extension().string());
  return ext == ".md" || ext == ".txt";
}

// The text of the first MiB of a regular file (NoteText), never following a link or
// blocking on a FIFO; nullopt when it cannot be read or is not text.
std::optional<std::string> readHead(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  // fstat asks the open descriptor and not the path, so the type and size belong to the very file
  // that is read, even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes(std::min<std::size_t>(st.st_size, Librarian::maxReadBytes), '\0');
  std::size_t got = 0;
  // read may return fewer bytes than asked for, so it is repeated until the buffer is full or the
  // file ends; a call interrupted by a signal is simply tried again.
  while (got < bytes.size()) {
    const auto n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  // The flag tells decode whether the file was larger than the bytes at hand, as it is when the
  // size exceeds maxReadBytes.
  return NoteText::decode(bytes, static_cast<std::size_t>(st.st_size) > got);
}

// Whole path components: "/a/notes2" is not inside "/a/notes".
std::optional<fs::path> relativeInside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return std::nullopt;
  }
  // For "/a/notes/x/y.md" under "/a/notes" the rest is "x/y.md". Equal paths give an empty path,
  // which is distinct from nullopt.
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

// weakly_canonical resolves links in the part of the path that exists. Root and files both go
// through here, so that their components can be compared; on an error the path is only tidied as
// text.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  auto out = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : out;
}

// Both parts are reduced to a single line so that one file stays one list item: "a.md" with
// "Kickoff." gives "- [a.md] Kickoff. ⟨ingest⟩".
std::string summaryLine(const std::string& fileName, const std::string& summary) {
  return "- [" + text::singleLine(fileName) + "] " + text::singleLine(summary) + " ⟨ingest⟩";
}

}  // namespace

std::vector<GatheredFile> Librarian::gatherTextFiles(const fs::path& folder, long long limit) {
  std::vector<GatheredFile> files;
  std::error_code ec;
  // Directory links are not followed by default, which keeps the walk from looping through them. A
  // folder that cannot be opened gives an empty list.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return files;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // The limit counts files kept, not entries seen, and zero or less keeps none. The walk has no
    // specified order, so a limit takes whichever files come first.
    if (static_cast<long long>(files.size()) >= limit) break;
    const fs::path path = it->path();
    if (!isTextExtension(path)) continue;
    std::error_code kindError;
    // symlink_status looks at the entry itself, so a link to a text file is skipped here before it
    // is opened.
    if (!fs::is_regular_file(it->symlink_status(kindError)) || kindError) continue;
    auto bytes = readHead(path);
    if (!bytes) continue;
    files.push_back({path.string(), text::prefix(*bytes, maxChars)});
  }
  return files;
}

std::map<std::string, std::vector<GatheredFile>> Librarian::groupByFolder(
    const fs::path& srcRoot, const std::vector<GatheredFile>& files) {
  const fs::path root = resolved(srcRoot);
  std::map<std::string, std::vector<GatheredFile>> groups;
  for (const auto& file : files) {
    const fs::path path = resolved(file.path);
    // A file outside the root keeps its full path and is then grouped by that path's first folder.
    const fs::path rest = relativeInside(path, root).value_or(path);
    std::vector<std::string> pieces;
    for (const auto& piece : rest) {
      const std::string s = piece.string();
      if (!s.empty() && s != "/") pieces.push_back(s);
    }
    // With root "/r", "/r/acme/sub/x.md" has three pieces and goes to "acme", while "/r/x.md" has
    // one and goes to the group with the empty name.
    groups[pieces.size() < 2 ? std::string() : pieces.front()].push_back(file);
  }
  return groups;
}

std::optional<InteractionExtraction> Librarian::extract(const Extractor& extractor,
                                                        const GatheredFile& file) const {
  // The check has to come before the extractor call, so that text naming a sealed space never
  // reaches it. Callers get nullopt for this and for a failed extraction alike, and skip the file.
  if (SealedSpaces::namedIn(file.text, workspace_)) return std::nullopt;
  return extractor.extract(file.text, std::nullopt, 1024);
}

std::vector<StoredCommitment> Librarian::ingested(const InteractionExtraction& extraction,
                                                  const std::string& fileName) const {
  // Taken once, so that all commitments of one file carry the same time.
  const std::string now = formatIso(SystemClock::shared().now());
  std::vector<StoredCommitment> out;
  for (const auto& c : extraction.commitments)
    out.push_back(StoredCommitment::from(c, fileName, FactSource::ingest, now));
  return out;
}

LibrarianReport Librarian::ingestByFolder(const fs::path& srcRoot, const Extractor& extractor,
                                          long long fileLimit) const {
  const auto files = gatherTextFiles(srcRoot, fileLimit);
  auto groups = groupByFolder(srcRoot, files);
  // Folder names in canonical scalar order.
  std::vector<std::pair<std::string, std::string>> folders;  // (NFC name, name)
  for (const auto& [name, list] : groups) {
    // Files lying directly in the root belong to the empty name and get no space here, though
    // filesProcessed counts them.
    if (!name.empty()) folders.emplace_back(text::nfc(name), name);
  }
  // Byte order of UTF-8 equals scalar order. Names that are equal after normalization are ordered
  // by their raw spelling, so the result is fixed.
  std::sort(folders.begin(), folders.end());

  LibrarianReport report;
  report.filesProcessed = static_cast<long long>(files.size());
  const SignalsStore signals(workspace_);
  for (const auto& [ordered, name] : folders) {
    const std::string id = Workspace::slug(name);
    if (id.empty() || !Workspace::isValidSpaceId(id)) continue;
    const std::string display = text::singleLine(name);
    // Must be read before ensureSpace, because afterwards an existing space could no longer be
    // told from a new one.
    const bool existed = fs::exists(workspace_.spaceDir(id) / "SPACE.md");
    workspace_.ensureSpace(id, display, "project", CloudPolicy::redacted);
    signals.seedIfAbsent(id, display);
    report.spacesCreated.push_back(id);
    // A space the operator keeps on the machine sends none of its files.
    if (existed && workspace_.cloudPolicy(id) == CloudPolicy::onDeviceOnly) continue;
    for (const auto& file : groups[name]) {
      const auto extraction = extract(extractor, file);
      if (!extraction) continue;
      const std::string fileName = fs::path(file.path).filename().string();
      workspace_.appendSpaceMemory(id, {summaryLine(fileName, extraction->summary)});
      store_->addCommitments(id, ingested(*extraction, fileName));
    }
  }
  return report;
}

// Nothing is written until every file has been extracted, since clustering needs the entities of
// all files together. Files without an extraction are left out of documents, so filesProcessed
// counts extracted files here, but gathered files in ingestByFolder.
LibrarianReport Librarian::ingest(const fs::path& folder, const Extractor& extractor,
                                  long long fileLimit) const {
  std::vector<FileEntities> documents;
  std::map<std::string, std::string> summaries;
  std::map<std::string, std::vector<StoredCommitment>> commitments;
  for (const auto& file : gatherTextFiles(folder, fileLimit)) {
    const auto extraction = extract(extractor, file);
    if (!extraction) continue;
    const std::string name = fs::path(file.path).filename().string();
    documents.push_back({name, extraction->entities});
    summaries[name] = extraction->summary;
    commitments[name] = ingested(*extraction, name);
  }
  return organize(documents, summaries, commitments);
}

LibrarianReport Librarian::organize(
    const std::vector<FileEntities>& files, const std::map<std::string, std::string>& summaries,
    const std::map<std::string, std::vector<StoredCommitment>>& commitmentsByFile) const {
  LibrarianReport report;
  report.result = Clusterer::cluster(files, ClusterConfig::defaults());
  report.filesProcessed = static_cast<long long>(files.size());
  const SignalsStore signals(workspace_);
  // Maps a cluster's key to its space id. It holds only confirmed clusters with a valid id, so the
  // loop over assignments can treat a missing key as "no space"; it must be filled before that
  // loop.
  std::map<std::string, std::string> idOfKey;
  for (const auto& space : report.result.spaces) {
    if (!space.confirmed) continue;
    const std::string id = Workspace::slug(space.display);
    if (id.empty() || !Workspace::isValidSpaceId(id)) continue;
    const std::string display = text::singleLine(space.display);
    workspace_.ensureSpace(id, display, toString(space.role), CloudPolicy::redacted);
    signals.seedIfAbsent(id, display);
    idOfKey[space.key] = id;
    report.spacesCreated.push_back(id);
  }
  std::error_code ec;
  fs::create_directories(workspace_.agentDir(), ec);
  for (const auto& assignment : report.result.assignments) {
    // An assignment without a key and one whose key got no space both end at end(), and the file
    // is noted in the inbox with the reason.
    const auto id = assignment.spaceKey ? idOfKey.find(*assignment.spaceKey) : idOfKey.end();
    if (id == idOfKey.end()) {
      workspace_.appendInbox({"- " + text::singleLine(assignment.fileID) + " (" +
                              text::singleLine(assignment.reason) + ")"});
      continue;
    }
    // The maps need not cover each file: a missing summary is written as empty text, and missing
    // commitments become an empty list.
    const auto summary = summaries.find(assignment.fileID);
    workspace_.appendSpaceMemory(
        id->second,
        {summaryLine(assignment.fileID, summary == summaries.end() ? "" : summary->second)});
    const auto commitments = commitmentsByFile.find(assignment.fileID);
    store_->addCommitments(id->second, commitments == commitmentsByFile.end()
                                           ? std::vector<StoredCommitment>{}
                                           : commitments->second);
  }
  if (!report.result.ambient.empty()) {
    std::vector<std::string> lines;
    for (const auto& name : report.result.ambient)
      lines.push_back("- " + text::singleLine(name) + " — operator's own / ambient");
    workspace_.appendAmbient(lines);
  }
  return report;
}

}  // namespace lumo
