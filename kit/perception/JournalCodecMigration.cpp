#include "kit/perception/JournalCodecMigration.hpp"

#include "kit/base/Files.hpp"
#include "kit/perception/JournalFile.hpp"

namespace lumo {

void JournalCodecMigration::rewrite(const std::filesystem::path& file, const JournalCodec& from,
                                    const JournalCodec& to) {
  auto bytes = readFile(file);
  if (!bytes || bytes->empty()) return;
  std::vector<std::string> out;
  for (const auto& line : journal_file::split(*bytes)) out.push_back(to.encode(from.decode(line)));
  writeFileAtomically(file, journal_file::join(out));
}

}  // namespace lumo
