#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

class HttpClient;

// Where `WhisperModel::ensure` gets a model from and puts it.
struct WhisperModelSource {
  std::string repositoryBase;        // empty: the built-in repository
  std::filesystem::path dir;         // empty: WhisperModel::supportDir()
  std::shared_ptr<HttpClient> http;  // null: libcurl with a 3 GiB cap
};

// The ggml speech-model files: their sizes, where they live ($XDG_DATA_HOME/lumo/models),
// where each is published, and a safe download into place.
struct WhisperModel {
  // Smallest first: the order is the size order.
  enum class Variant { tiny, base, small, medium };
  static constexpr std::array<Variant, 4> allVariants = {Variant::tiny, Variant::base,
                                                         Variant::small, Variant::medium};

  static std::string_view fileName(Variant variant);         // "ggml-small.bin"
  static std::string_view shortName(Variant variant);        // "small"
  static std::string_view approximateSize(Variant variant);  // "466 MB"
  // Exactly the four file names.
  static std::optional<Variant> fromFileName(std::string_view name);
  // Exactly the four short names, case-sensitive.
  static std::optional<Variant> fromConfigName(std::string_view name);

  // The model repository ("…/whisper.cpp", set at build time); tests pass a local server.
  static std::string defaultRepositoryBase();
  // <base>/resolve/main/<file name>
  static std::string remoteURL(Variant variant,
                               std::string_view repositoryBase = defaultRepositoryBase());

  // Created (with its parents) on every read; a failure to create is ignored.
  static std::filesystem::path supportDir();

  // By existence alone, whatever the size.
  static bool exists(Variant variant, const std::filesystem::path& dir = supportDir());
  // The largest variant no larger than `upTo` whose file exists.
  static std::optional<Variant> bestOnDisk(Variant upTo,
                                           const std::filesystem::path& dir = supportDir());

  // A file of this size or less is downloaded again by `ensure`.
  static constexpr std::uintmax_t kMinimumCompleteBytes = 1'000'000;
  static constexpr std::uintmax_t kMaximumDownloadBytes = 3ull << 30;

  using Progress = std::function<void(const std::string&)>;
  // Bytes received so far, and the whole size when the server announced it.
  using ByteProgress =
      std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;
  using Source = WhisperModelSource;
  // Blocks until a complete file is in place and returns its path. Concurrent calls for one
  // file (threads or processes) wait on "<file>.lock", so one downloads and the others find
  // it done. The body streams into "<file>.part", renamed over the file only after a 2xx
  // response arrived whole (its announced length, and more than kMinimumCompleteBytes, so a
  // short error page is never taken for a model), so a failure never removes a model that
  // was there and leaves no part behind. Throws lumo::Error (a TransportError for the
  // network) on failure.
  static std::filesystem::path ensure(Variant variant, const Progress& progress = {},
                                      const Source& source = {}, const ByteProgress& bytes = {});

  // "Downloading the speech model — 40 %", or the megabytes so far when the size is unknown.
  static std::string progressLine(std::uint64_t received, std::optional<std::uint64_t> total);
};

}  // namespace lumo
