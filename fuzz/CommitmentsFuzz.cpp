// Commitment and pending files: the list checks, the append in the encoder's framing and
// the lenient and rewrite reads of the real files; the list decoder that reads straight into
// records decodes every input as the document decoder does, and the record-by-record read
// agrees with it and stays within the record cap.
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

  // The document path builds a value per byte or two; past a megabyte it would measure the
  // fuzzer's memory rather than the decoders.
  const auto fast = decodeCommitmentList(input);
  if (input.size() <= (1u << 20) && fast != decodeCommitmentListAsDocument(input)) std::abort();
  // Record by record: where the one pass reads every record, it reads the same, none aside.
  const auto records = decodeCommitmentRecords(input);
  if (fast && !(records && records->records == *fast && records->setAside == 0)) std::abort();
  if (records && records->records.size() > kMaxListRecords) std::abort();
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
