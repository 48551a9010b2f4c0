/*
 * Maps each speech-model variant to its names and download address, finds models on disk, and
 * downloads a missing or short one. Lookups by name and on disk walk allVariants, so a variant
 * left out of that array could not be found. ensure ties the rest together: it checks the file by
 * size, takes a lock, checks again, streams the body into a part file and renames that over the
 * destination. The functions keep no state in memory; what callers share is the folder and its
 * lock file.
 */
#include "kit/calls/WhisperModel.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/model/HttpClient.hpp"

#ifndef LUMO_WHISPER_MODEL_BASE
#define LUMO_WHISPER_MODEL_BASE "https://huggingface.co/ggerganov/whisper.cpp"
#endif

namespace lumo {

namespace fs = std::filesystem;

namespace {

// Judges by size alone, and strictly: 1'000'000 bytes is still incomplete, 1'000'001 is complete.
// A file system error counts as incomplete, so ensure goes on to download instead of throwing
// here.
bool isComplete(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const auto size = fs::file_size(file, ec);
  return !ec && size > WhisperModel::kMinimumCompleteBytes;
}

// One write may store only part of the chunk, so the loop drops what was stored and goes on with
// the rest. An interrupted call is retried; a result of 0 counts as failure, or the loop could
// spin forever.
bool writeAll(int fd, std::string_view chunk) {
  while (!chunk.empty()) {
    const ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    chunk.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string_view WhisperModel::fileName(Variant variant) {
  switch (variant) {
    case Variant::tiny:
      return "ggml-tiny.bin";
    case Variant::base:
      return "ggml-base.bin";
    case Variant::small:
      return "ggml-small.bin";
    case Variant::medium:
      return "ggml-medium.bin";
  }
  // Each enumerator returns above, so only a value cast from outside the enum gets here; shortName
  // and approximateSize fall back to small as well.
  return "ggml-small.bin";
}

std::string_view WhisperModel::shortName(Variant variant) {
  switch (variant) {
    case Variant::tiny:
      return "tiny";
    case Variant::base:
      return "base";
    case Variant::small:
      return "small";
    case Variant::medium:
      return "medium";
  }
  return "small";
}

std::string_view WhisperModel::approximateSize(Variant variant) {
  switch (variant) {
    case Variant::tiny:
      return "75 MB";
    case Variant::base:
      return "142 MB";
    case Variant::small:
      return "466 MB";
    case Variant::medium:
      return "1.5 GB";
  }
  return "466 MB";
}

std::optional<WhisperModel::Variant> WhisperModel::fromFileName(std::string_view name) {
  for (Variant v : allVariants) {
    if (fileName(v) == name) return v;
  }
  return std::nullopt;
}

std::optional<WhisperModel::Variant> WhisperModel::fromConfigName(std::string_view name) {
  for (Variant v : allVariants) {
    if (shortName(v) == name) return v;
  }
  return std::nullopt;
}

std::string WhisperModel::defaultRepositoryBase() { return LUMO_WHISPER_MODEL_BASE; }

std::string WhisperModel::remoteURL(Variant variant, std::string_view repositoryBase) {
  std::string url(repositoryBase);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/resolve/main/" + std::string(fileName(variant));
}

fs::path WhisperModel::supportDir() {
  fs::path dir;
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored like an empty one, so the models never land under the
  // current directory. Without HOME either, the path starts at "/".
  if (data && *data && fs::path(data).is_absolute()) {
    dir = fs::path(data);
  } else {
    const char* home = std::getenv("HOME");
    dir = fs::path(home && *home ? home : "/") / ".local" / "share";
  }
  dir = dir / "lumo" / "models";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

bool WhisperModel::exists(Variant variant, const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir / fileName(variant), ec);
}

std::optional<WhisperModel::Variant> WhisperModel::bestOnDisk(Variant upTo, const fs::path& dir) {
  std::optional<Variant> best;
  for (Variant v : allVariants) {
    // Stopping here relies on allVariants running from smallest to largest. With tiny and medium
    // on disk and a limit of small, tiny is found and the loop ends before medium.
    if (v > upTo) break;
    if (exists(v, dir)) best = v;
  }
  return best;
}

std::string WhisperModel::progressLine(std::uint64_t received, std::optional<std::uint64_t> total) {
  const std::string head = "Downloading the speech model \u2014 ";
  // A total of 0 is treated as unknown, which also keeps the division below from dividing by zero.
  // Both forms round down: 12'500'000 bytes without a total reads as 12 MB.
  if (total && *total > 0) {
    const std::uint64_t percent = std::min<std::uint64_t>(100, received * 100 / *total);
    return head + std::to_string(percent) + " %";
  }
  return head + std::to_string(received / 1'000'000) + " MB so far";
}

fs::path WhisperModel::ensure(Variant variant, const Progress& progress, const Source& source,
                              const ByteProgress& bytes) {
  const fs::path dir = source.dir.empty() ? supportDir() : source.dir;
  const std::string name(fileName(variant));
  const fs::path destination = dir / name;
  if (isComplete(destination)) return destination;

  std::error_code ec;
  fs::create_directories(dir, ec);
  // Held until ensure returns, so the second check, the download and the rename form one step for
  // other callers. The part file has a fixed name, and two unlocked downloads would write into the
  // same one.
  FileLock::Guard lock(destination);
  // Another caller may have finished it while this one waited.
  if (isComplete(destination)) return destination;

  if (progress) {
    progress("downloading " + name + " (~" + std::string(approximateSize(variant)) + ") …");
  }
  std::shared_ptr<HttpClient> http = source.http;
  if (!http) {
    HttpLimits limits;
    // The cap goes only to the client built here; one passed in through the source keeps its own
    // limits.
    limits.maxResponseBytes = kMaximumDownloadBytes;
    http = std::make_shared<CurlHttpClient>(limits);
  }

  const fs::path part = dir / (name + ".part");
  // O_TRUNC discards what a killed run left behind, and O_NOFOLLOW refuses a symbolic link under
  // the part name. The part sits beside the destination so that the rename stays within one
  // directory.
  UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) {
    throw Error("could not create " + part.string() + ": " + std::strerror(errno));
  }
  HttpRequest request;
  request.method = "GET";
  request.url = remoteURL(
      variant, source.repositoryBase.empty() ? defaultRepositoryBase() : source.repositoryBase);
  request.followRedirects = true;  // the repository serves files from its content host
  std::uint64_t written = 0;
  request.bodySink = [&fd, &written](std::string_view chunk) {
    if (!writeAll(fd.get(), chunk)) return false;
    // Counted only once the whole chunk is stored, so written can be compared with the announced
    // length below.
    written += chunk.size();
    return true;
  };
  std::optional<std::uint64_t> announced;
  request.bodyProgress = [&bytes, &announced](std::uint64_t received,
                                              std::optional<std::uint64_t> total) {
    announced = total;
    if (bytes) bytes(received, total);
  };
  try {
    const HttpResponse response = http->send(request);
    if (response.status < 200 || response.status > 299) {
      throw Error("download of " + name + " failed: HTTP " + std::to_string(response.status));
    }
    // Without an announced length this check is skipped, and only the minimum size below can
    // reject a short body.
    if (announced && written != *announced) {
      throw Error("download of " + name + " stopped short: " + std::to_string(written) + " of " +
                  std::to_string(*announced) + " bytes");
    }
    if (written <= kMinimumCompleteBytes) {
      throw Error("download of " + name + " is not a model (" + std::to_string(written) +
                  " bytes)");
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file with missing contents.
    if (::fsync(fd.get()) != 0) {
      throw Error(std::string("could not store the model: ") + std::strerror(errno));
    }
    fd.reset();
    fs::rename(part, destination, ec);  // replaces any short file in one step
    if (ec) throw Error("could not move the model into place: " + ec.message());
  } catch (...) {
    fd.reset();
    // The error_code form does not throw, so a failed removal cannot replace the error being
    // rethrown.
    fs::remove(part, ec);
    throw;
  }
  if (progress) progress("model ready at " + destination.string());
  return destination;
}

}  // namespace lumo
