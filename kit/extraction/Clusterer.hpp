#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "kit/extraction/InteractionExtraction.hpp"

namespace lumo {

// One document and the entities its extraction named, in the order given.
struct FileEntities {
  std::string id;  // the librarian passes the file name
  std::vector<ExtractedEntity> entities;
  bool operator==(const FileEntities&) const = default;
};

// A space suggested by a company or project that recurs across documents.
struct ProposedSpace {
  std::string key;                       // Clusterer::normalize of the name
  std::string display;                   // the name as first written
  EntityRole role = EntityRole::client;  // client or project
  int fileCount = 0;                     // distinct documents naming it
  bool confirmed = false;                // fileCount reached the confirm threshold
  bool operator==(const ProposedSpace&) const = default;
};

// Where one document goes.
struct Assignment {
  std::string fileID;
  std::optional<std::string> spaceKey;  // a confirmed space's key, or none
  std::string reason;                   // "assigned", "no confirmed space" or "ambiguous: A / B"
  bool operator==(const Assignment&) const = default;
};

struct ClusterResult {
  std::vector<ProposedSpace> spaces;     // fileCount descending, then key
  std::vector<Assignment> assignments;   // one per document, input order
  std::vector<std::string> ambient;      // the operator's own organisations
  std::vector<std::string> notProposed;  // suppliers

  // The documents without a space, in assignment order.
  std::vector<std::string> unsorted() const;
  std::set<std::string> confirmedKeys() const;
  bool operator==(const ClusterResult&) const = default;
};

struct ClusterConfig {
  int proposeMinFiles = 2;
  int confirmMinFiles = 3;
  static ClusterConfig defaults() { return {}; }
};

// Groups documents by the companies and projects they name: a name recurring in enough
// documents with a client or project role becomes a proposed space, confirmed in more
// documents still; each document joins the one confirmed space it names. Pure.
struct Clusterer {
  // Lower-cased (locale-independent), trimmed of white space, line breaks and invisible
  // zero-width characters at both ends.
  static std::string normalize(std::string_view name);
  static ClusterResult cluster(const std::vector<FileEntities>& files,
                               const ClusterConfig& config = ClusterConfig::defaults());
};

}  // namespace lumo
