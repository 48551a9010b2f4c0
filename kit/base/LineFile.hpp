#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace lumo {

// Drops the lines `drop` selects from a line file (a JSON Lines log or ledger) and
// replaces the file through a hidden temporary and a rename, so a rewrite cut short by a
// kill leaves the old file whole: never half old and half new, never a line twice.
// Holds the file's FileLock and an flock on the file itself meanwhile: every appender
// takes one of the two, and appendLine opens the file again when the one it locked was
// replaced, so no line appended meanwhile is lost. The temporaries of an earlier rewrite
// that was killed go first. Lines are judged one by one: a line that is not UTF-8 or does
// not decode is the predicate's to keep or drop, never a reason to give up the file.
// Returns how many lines went (the file is not written when none did); a missing file,
// or something other than a plain file in its place, gives 0. Throws Error when the file
// cannot be read or replaced; it then stays as it was.
// Calls `each` with every line of the file at `path` in order (without its line feed; a
// last line without one included), reading in chunks so memory holds one chunk and one
// line, never the whole file: a file of millions of blank or short lines costs no more
// than its longest line. A line longer than `maxLineBytes` is skipped whole, unread. False
// when the file is missing, not a plain file, or unreadable (a read error part-way stops
// after the lines already given).
bool forEachLine(const std::filesystem::path& path, std::size_t maxLineBytes,
                 const std::function<void(std::string_view)>& each);

int dropLines(const std::filesystem::path& path, const std::function<bool(std::string_view)>& drop);

}  // namespace lumo
