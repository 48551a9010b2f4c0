#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "kit/extraction/Clusterer.hpp"
#include "kit/extraction/Extractor.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// One text document read for ingest: its path as enumerated and its first 4,000
// characters.
struct GatheredFile {
  std::string path;
  std::string text;
  bool operator==(const GatheredFile&) const = default;
};

struct LibrarianReport {
  ClusterResult result;
  long long filesProcessed = 0;
  // The spaces set up, in order; existing ones are listed too and an id may repeat.
  std::vector<std::string> spacesCreated;
  bool operator==(const LibrarianReport&) const = default;
};

// Turns a folder of Markdown and plain-text documents into spaces and memory in one go,
// for a command-line host: a summary line per document in its space's MEMORY.md, its
// commitments straight into the memory store, and documents that fit no space listed in
// the inbox. Text of an on-device-only space, or naming one, is never sent to the model.
// Replies cannot forge MEMORY.md or inbox lines: line breaks become blanks.
class Librarian {
 public:
  Librarian(Workspace workspace, std::shared_ptr<MemoryStore> store)
      : workspace_(std::move(workspace)), store_(std::move(store)) {}

  // The first `limit` ".md"/".txt" files (any case) under the folder, in enumeration
  // order: regular files only (links, FIFOs and devices are skipped), the first MiB read,
  // invalid UTF-8 skipped. Empty when the folder cannot be enumerated.
  static std::vector<GatheredFile> gatherTextFiles(const std::filesystem::path& folder,
                                                   long long limit);
  // The files by their first-level folder under the root ("" for files in the root
  // itself), each file kept with its path as gathered. Containment compares whole path
  // components after resolving links; a file outside the root is grouped by the first
  // component of its whole path.
  static std::map<std::string, std::vector<GatheredFile>> groupByFolder(
      const std::filesystem::path& srcRoot, const std::vector<GatheredFile>& files);

  // Extracts every gathered file and lets the clusterer decide the spaces. Blocks on the
  // model. Throws the first workspace, signals or store error; what was written before
  // it stays.
  LibrarianReport ingest(const std::filesystem::path& folder, const Extractor& extractor,
                         long long fileLimit) const;
  // Every first-level sub-folder becomes a project space of its own; files in the root
  // are counted but not ingested; a folder whose name has no letter or digit is skipped.
  LibrarianReport ingestByFolder(const std::filesystem::path& srcRoot, const Extractor& extractor,
                                 long long fileLimit) const;
  // The second half of ingest: spaces for the confirmed proposals, then each document's
  // summary and commitments, or its inbox line; ambient names go to agent/MEMORY.md.
  LibrarianReport organize(
      const std::vector<FileEntities>& files, const std::map<std::string, std::string>& summaries,
      const std::map<std::string, std::vector<StoredCommitment>>& commitmentsByFile) const;

  static constexpr std::size_t maxChars = 4'000;
  static constexpr std::size_t maxReadBytes = 1u << 20;

 private:
  // The extraction of one document, or nullopt when it failed or may not be sent.
  std::optional<InteractionExtraction> extract(const Extractor& extractor,
                                               const GatheredFile& file) const;
  std::vector<StoredCommitment> ingested(const InteractionExtraction& extraction,
                                         const std::string& fileName) const;

  Workspace workspace_;
  std::shared_ptr<MemoryStore> store_;
};

}  // namespace lumo
