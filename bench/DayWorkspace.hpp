#pragma once
// The day card's benchmark workspace: `spaces` spaces of `perSpace` commitments each and
// `resolutions` resolution records (written in one go, as the ledger's compaction would
// leave them), and the raw read of the same files the card's figures are measured against.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/SampleCommitments.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo::bench {

struct DayWorkspace {
  ScratchFolder folder;
  Workspace workspace{folder.root};

  // The i-th row's description: "the signed SOW for phase <i>", lengthened with more of a
  // sentence to `length` bytes when that is longer (a commitment as a model writes it out).
  static std::string description(int i, std::size_t length = 0) {
    std::string text = "the signed SOW for phase " + std::to_string(i);
    static const std::string more =
        ", with the appendix on data retention and the revised payment schedule as agreed "
        "with their legal team on the last call";
    while (text.size() < length) text += more.substr(0, length - text.size());
    return text;
  }

  // `descriptionLength`: every description (and so every verdict's key) that long at least.
  DayWorkspace(int spaces, int perSpace, int resolutions, std::size_t descriptionLength = 0) {
    FileMemoryStore store(workspace);
    for (int s = 0; s < spaces; ++s) {
      const auto id = "client-" + std::to_string(s);
      workspace.ensureSpace(id, "Client " + std::to_string(s), "client", CloudPolicy::redacted);
      store.replaceCommitments(id, sampleCommitments(perSpace, [&](int i) {
                                 return description(i, descriptionLength);
                               }));
    }
    Json ledger = Json::array();
    for (int i = 0; i < resolutions; ++i) {
      ledger.push_back({{"key", "client-" + std::to_string(i % spaces) + "|" +
                                    description(i * 7, descriptionLength)},
                        {"status", i % 3 ? "done" : "snoozed"},
                        {"until", "2026-07-20"},
                        {"at", "2026-07-01T10:00:00Z"}});
    }
    std::filesystem::create_directories(workspace.agentDir());
    std::ofstream(workspace.agentDir() / "commitment-resolutions.json") << ledger.dump(2);
    settle();
  }

  // Marks every file of the workspace written now, its bytes unchanged: the next read
  // decodes each again, as after a day of extraction touched every space.
  void touchEveryFile() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.root)) {
      if (entry.is_regular_file()) ::utimensat(AT_FDCWD, entry.path().c_str(), nullptr, 0);
    }
  }

  // As a summon meets the files: written before it, not within the same two seconds (a
  // version that young is decoded at every read: a write in its tick would keep its stamp).
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

  // Each file read and decoded once into the records the card works from, with the kit's
  // own decoders (the commitment files leniently, the ledger strictly), and held together
  // as the card needs them; nothing else, and nothing kept from an earlier read.
  std::size_t rawRead() const {
    std::map<std::string, std::vector<StoredCommitment>> commitments;
    for (const auto& listing : workspace.listSpaces()) {
      const auto bytes = readFile(workspace.spaceDir(listing.id) / "commitments.json");
      commitments[listing.id] = *decodeCommitmentList(*bytes);
    }
    const auto ledger = readFile(ResolutionLedger(workspace).url());
    const auto resolutions = decodeResolutionList(*ledger);
    return commitments.size() + resolutions->size();
  }
};

}  // namespace lumo::bench
