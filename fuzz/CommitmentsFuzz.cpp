// Commitment and pending files: the list checks, the append in the encoder's framing and
// the lenient and rewrite reads of the real files; the list decoder that reads straight into
// records decodes every input as the document decoder does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "fuzz/FuzzInput.hpp"
#include "kit/memory/CommitmentFile.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace(fuzz::scratch());
  static const auto store = std::make_shared<FileMemoryStore>(workspace);
  static const PendingStore pending(workspace, store);
  const auto input = fuzz::text(data, size);

  if (decodeCommitmentList(input) != decodeCommitmentListAsDocument(input)) std::abort();
  CommitmentFile::isComplete(input);
  if (CommitmentFile::isList(input)) {
    StoredCommitment c;
    c.description = "Send the deck to Ana";
    c.direction = "i_owe";
    c.sourceFile = "fuzz";
    CommitmentFile::appended(input, {c});
  }
  const auto file = workspace.spaceDir("acme") / "pending.json";
  fuzz::write(file, input);
  CommitmentFile::read(file);
  CommitmentFile::load(file);
  pending.list("acme");
  return 0;
}
