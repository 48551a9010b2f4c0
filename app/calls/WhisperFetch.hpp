#pragma once
// The background download of a whisper model, run in a short-lived copy of this program:
// libcurl and its TLS stack are mapped, and the transfer's memory used, only by that copy,
// so the tray app that asked for the model holds none of them once it is done. A program
// serves the copy by calling runIfRequested() first thing; in one that does not (a test
// program) the download runs in the calling process.
#include <filesystem>
#include <string>

#include "kit/calls/WhisperModel.hpp"

namespace lumo::WhisperFetch {

// In the copy (LUMO_WHISPER_FETCH names a model): downloads it and ends the process, 0
// when the model is on disk, 1 when not. Otherwise notes that this program serves the
// copy, and returns.
void runIfRequested();

// Downloads `variant` into `source.dir` (the support folder when empty) from
// `source.repositoryBase` (the default when empty) and blocks until done; true when the
// model is on disk. `program` runs the copy; an empty one (this program serves none, or
// the source carries its own HTTP client) downloads here. Progress goes to the log, and
// the bytes so far to `bytes` (called on the calling thread, whichever process downloads);
// on failure `why`, when given, gets the reason in words.
bool fetch(WhisperModel::Variant variant, const WhisperModel::Source& source,
           const WhisperModel::ByteProgress& bytes = {}, std::string* why = nullptr);
bool fetch(WhisperModel::Variant variant, const WhisperModel::Source& source,
           const std::filesystem::path& program, const WhisperModel::ByteProgress& bytes = {},
           std::string* why = nullptr);

// Ends a copy still downloading, so quitting never waits on a transfer; the next launch
// downloads again.
void stop();

}  // namespace lumo::WhisperFetch
