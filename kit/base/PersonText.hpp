#pragma once
// The one reading rule of the text files a person edits by hand (MEMORY.md, USER.md,
// SPACE.md, inbox.md), so every reader of one file sees the same lines: lines end at line
// feeds, a carriage return before the feed is dropped (a file saved on Windows), a leading
// byte-order mark is skipped, and a line that is not UTF-8 costs that line alone.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct PersonLines {
  std::vector<std::string> lines;  // in file order, empty lines kept
  std::size_t undecodable = 0;     // lines dropped for not being UTF-8
  // The lines joined again with line feeds: the text a reader of the whole file sees.
  std::string text() const;
};

// The rule over bytes already read.
PersonLines personLines(std::string_view bytes);

// A file through the rule; nullopt when it is missing or unreadable. With `prefixBytes`,
// only that many bytes are read (a header reader needs the top lines, never the 200 MB a
// person may have pasted below them); a line the bound cut is dropped.
std::optional<PersonLines> readPersonLines(const std::filesystem::path& file,
                                           std::optional<std::size_t> prefixBytes = std::nullopt);

// Each line of the file through the rule, read in bounded chunks (memory stays at one
// chunk and the longest line); `line` returns false to stop. False when the file is
// missing or unreadable.
bool forEachPersonLine(const std::filesystem::path& file,
                       const std::function<bool(std::string_view)>& line);

// Each line from the file's last back to its first, read from the end in chunks: only as
// much of the file as the caller wants (a line ledger's newest records); `line` returns
// false to stop. A line longer than `maxLineBytes` is skipped. False when the file is
// missing or unreadable.
bool forEachPersonLineBackward(const std::filesystem::path& file,
                               const std::function<bool(std::string_view)>& line,
                               std::size_t maxLineBytes = std::string::npos);

// The last `limit` lines that `keep` accepts, oldest first, read back from the end.
// nullopt when missing or unreadable.
std::optional<std::vector<std::string>> lastPersonLines(
    const std::filesystem::path& file, std::size_t limit,
    const std::function<bool(std::string_view)>& keep);

// How many bytes those readers have read from disk in this process: what a reader's cost is
// counted by.
std::size_t personTextBytesRead();

}  // namespace lumo
