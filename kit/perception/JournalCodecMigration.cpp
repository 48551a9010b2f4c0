#include "kit/perception/JournalCodecMigration.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/perception/JournalFile.hpp"

namespace lumo {

void JournalCodecMigration::rewrite(const std::filesystem::path& file, const JournalCodec& from,
                                    const JournalCodec& to) {
  // Held from read to write-back like every rewrite of a day file, so a line appended
  // meanwhile waits instead of being written over. A file that cannot be opened for
  // writing is still read (and the final write then reports the failure); a link or a
  // special file is not read at all.
  journal_file::LockedFile locked;
  try {
    locked = journal_file::openLocked(file, false);
  } catch (const Error&) {
  }
  // A killed migration's temporary holds the day's lines; under the lock none is live.
  if (locked.fd) removeLeftoverTemporaries(file);
  UniqueFd readOnly;
  if (!locked.fd) readOnly = journal_file::openForReading(file);
  const int fd = locked.fd ? locked.fd.get() : readOnly.get();
  if (fd < 0) return;
  auto bytes = journal_file::readAll(fd);
  if (!bytes || bytes->empty()) return;
  std::vector<std::string> out;
  for (const auto& line : journal_file::split(*bytes)) out.push_back(to.encode(from.decode(line)));
  writeFileAtomically(file, journal_file::join(out));
}

}  // namespace lumo
