#include "kit/calls/CallAudioDiagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "kit/base/Files.hpp"
#include "kit/base/Format.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMaxWavRate = 2'147'483'647 / 2;  // so the byte rate fits 32 bits
constexpr std::size_t kMaxWavSamples = 2'147'483'629;    // so 36 + 2n fits 32 bits

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
std::uint16_t get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t get32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::int16_t toPcm16(float x) {
  if (!(x < 1.0f)) return 32767;  // also NaN
  return static_cast<std::int16_t>(std::round(std::max(x, -1.0f) * 32767.0f));
}

// A 32-bit float as the double with its shortest decimal spelling, so the sidecar reads
// "0.012" and not "0.012000000104308128".
double shortest(float value) {
  if (!std::isfinite(value)) throw nlohmann::json::other_error::create(502, "not finite", nullptr);
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  double out = value;
  std::from_chars(buffer, end, out);
  return out;
}
double finite(double value) {
  if (!std::isfinite(value)) throw nlohmann::json::other_error::create(502, "not finite", nullptr);
  return value;
}

std::string localStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d-%H%M%S", &local);
  return buffer;
}

// Creates each missing folder of `dir` private to us; existing ones are left as they are.
void makePrivateFolders(const fs::path& dir) {
  std::error_code ec;
  if (dir.empty() || fs::is_directory(dir, ec)) return;
  makePrivateFolders(dir.parent_path());
  ::mkdir(dir.c_str(), 0700);
}

}  // namespace

fs::path CallAudioDiagnostics::defaultRoot() {
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / "lumo" / "agent" / "diagnostics" / "call";
}

CallAudioDiagnostics::CallAudioDiagnostics(std::optional<fs::path> root,
                                           std::int64_t maxUtterancesPerSession,
                                           std::int64_t maxBytesPerSession,
                                           std::int64_t maxSessions, LogSink log, Sealer seal)
    : maxUtterancesPerSession(maxUtterancesPerSession),
      maxBytesPerSession(maxBytesPerSession),
      maxSessions(maxSessions),
      root_(root ? *root : defaultRoot()),
      log_(log ? std::move(log) : [](const std::string& line) { lumo::log("call/diag", line); }),
      seal_(std::move(seal)) {}

std::string CallAudioDiagnostics::folderName(std::string_view sessionID) {
  std::string name;
  for (const auto& c : text::characters(sessionID)) {
    const bool keep = c == "-" || c == "_" || c == "." || text::isLetterOrNumber(c);
    if (keep && name.size() + c.size() > 255) break;
    if (!keep && name.size() + 1 > 255) break;
    name += keep ? c : "-";
  }
  // "." and ".." would name the root or its parent.
  if (name.find_first_not_of('.') == std::string::npos) return "session";
  return name;
}

void CallAudioDiagnostics::begin(std::string_view sessionID) {
  std::lock_guard lock(mutex_);
  beginLocked(sessionID);
}

void CallAudioDiagnostics::beginLocked(std::string_view sessionID) {
  const fs::path dir = root_ / folderName(sessionID);
  makePrivateFolders(dir);
  sessionDir_ = dir;
  uttIndex_ = 0;
  bytesWritten_ = 0;
  capAnnounced_ = false;
  pruneLocked(dir);
  log_("session open \u2014 dumping ASR input to " + fs::absolute(dir).string() +
       " (lumo.call.debugAudio)");
}

void CallAudioDiagnostics::pruneLocked(const fs::path& keeping) {
  std::error_code ec;
  fs::directory_iterator it(root_, ec);
  if (ec) return;
  std::vector<std::pair<fs::path, fs::file_time_type>> folders;
  for (const auto& entry : it) {
    std::error_code typeError;
    // A link is never followed: what it points at is not ours to remove.
    if (!entry.is_directory(typeError) || entry.is_symlink(typeError) || typeError) continue;
    std::error_code timeError;
    auto when = fs::last_write_time(entry.path(), timeError);
    if (timeError) when = fs::file_time_type::min();
    folders.emplace_back(entry.path(), when);
  }
  if (maxSessions < 0 || folders.size() <= static_cast<std::size_t>(maxSessions)) return;
  std::stable_sort(folders.begin(), folders.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = static_cast<std::size_t>(maxSessions); i < folders.size(); ++i) {
    if (folders[i].first.filename() == keeping.filename()) continue;
    std::error_code removeError;
    fs::remove_all(folders[i].first, removeError);
  }
}

void CallAudioDiagnostics::end() {
  std::lock_guard lock(mutex_);
  if (sessionDir_) {
    log_("session closed \u2014 " + std::to_string(uttIndex_) + " utterance dump(s) in " +
         fs::absolute(*sessionDir_).string());
  }
  sessionDir_.reset();
  uttIndex_ = 0;
  bytesWritten_ = 0;
  capAnnounced_ = false;
}

bool CallAudioDiagnostics::writeLocked(const fs::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  const char* failure = nullptr;
  if (!fd) failure = std::strerror(errno);
  while (!failure && !bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = std::strerror(n < 0 ? errno : EIO);
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (failure) log_("dump write failed: " + path.string() + ": " + failure);
  return failure == nullptr;
}

void CallAudioDiagnostics::record(std::span<const float> samples, const UtteranceRecord& record) {
  std::lock_guard lock(mutex_);
  if (!sessionDir_) beginLocked("adhoc-" + localStamp());
  if (uttIndex_ >= maxUtterancesPerSession || bytesWritten_ >= maxBytesPerSession) {
    if (!capAnnounced_) {
      capAnnounced_ = true;
      log_("session dump cap reached (" + std::to_string(uttIndex_) + " utterances / " +
           std::to_string(bytesWritten_) + " bytes) \u2014 further utterances not persisted");
    }
    return;
  }
  UtteranceRecord copy = record;
  copy.index = uttIndex_;
  std::string wav = wavData(samples, copy.sampleRate);
  std::string sidecar;
  try {
    // Filled in place: a throw inside the converting constructor would leak the half-built object.
    nlohmann::json j;
    to_json(j, copy);
    sidecar = toPrettyJson(j);
  } catch (const nlohmann::json::exception&) {
    sidecar.clear();  // a number that is not finite: an empty sidecar, still counted
  }
  const std::string stem = "utt-" + std::to_string(uttIndex_);
  std::string suffix;
  if (seal_) {
    // What was heard is sealed on disk or not kept.
    auto sealedWav = seal_(wav);
    auto sealedSidecar = seal_(sidecar);
    if (!sealedWav || !sealedSidecar) {
      log_("utterance not kept \u2014 no key to seal it with");
      return;
    }
    wav = std::move(*sealedWav);
    sidecar = std::move(*sealedSidecar);
    suffix = ".sealed";
    copy.text.reset();  // nor does the log line carry it
  }
  if (!writeLocked(*sessionDir_ / (stem + ".wav" + suffix), wav)) return;
  if (!writeLocked(*sessionDir_ / (stem + ".json" + suffix), sidecar)) return;
  bytesWritten_ += static_cast<std::int64_t>(wav.size() + sidecar.size());
  ++uttIndex_;
  log_(summaryLine(copy));
}

std::string CallAudioDiagnostics::summaryLine(const UtteranceRecord& r) {
  std::string line = "utt#" + std::to_string(r.index) + " " + r.channel + " ";
  line += formatC("%.2fs rms=%.4f peak=%.3f voiced=%.2f mod=%.2f", r.durationSeconds,
                  static_cast<double>(r.rms), static_cast<double>(r.peak),
                  static_cast<double>(r.voicedFraction), static_cast<double>(r.envelopeModulation));
  line += " " + r.outcome;
  if (r.detectedLanguage) {
    line += " lang=" + *r.detectedLanguage;
    if (r.languageProbability)
      line += formatC("(%.2f)", static_cast<double>(*r.languageProbability));
  }
  if (r.model) line += " " + *r.model;
  if (r.decodeMillis) line += formatC(" %.0fms", *r.decodeMillis);
  if (r.text) line += " \u2192 \"" + text::prefix(*r.text, 80) + "\"";
  return line;
}

std::string CallAudioDiagnostics::wavData(std::span<const float> samples, std::int64_t sampleRate) {
  const std::size_t n = std::min(samples.size(), kMaxWavSamples);
  const auto rate =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(sampleRate, 0, kMaxWavRate));
  std::string out;
  out.reserve(44 + 2 * n);
  out += "RIFF";
  put32(out, static_cast<std::uint32_t>(36 + 2 * n));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, rate);
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, static_cast<std::uint32_t>(2 * n));
  for (std::size_t i = 0; i < n; ++i) put16(out, static_cast<std::uint16_t>(toPcm16(samples[i])));
  return out;
}

std::optional<CallAudioDiagnostics::Wav> CallAudioDiagnostics::wavSamples(std::string_view b) {
  if (b.size() < 44) return std::nullopt;
  if (b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE" || b.substr(12, 4) != "fmt ")
    return std::nullopt;
  if (get16(b, 20) != 1 || get16(b, 22) != 1 || get16(b, 34) != 16) return std::nullopt;
  if (b.substr(36, 4) != "data") return std::nullopt;
  Wav wav;
  wav.sampleRate = get32(b, 24);
  const std::size_t bytes = std::min<std::size_t>(b.size() - 44, get32(b, 40));
  wav.samples.resize(bytes / 2);
  for (std::size_t i = 0; i < wav.samples.size(); ++i)
    wav.samples[i] = static_cast<float>(static_cast<std::int16_t>(get16(b, 44 + 2 * i))) / 32767.0f;
  return wav;
}

void to_json(nlohmann::json& j, const CallAudioDiagnostics::UtteranceRecord& r) {
  j = nlohmann::json::object();
  j["index"] = r.index;
  j["channel"] = r.channel;
  j["atSeconds"] = finite(r.atSeconds);
  j["durationSeconds"] = finite(r.durationSeconds);
  j["sampleCount"] = r.sampleCount;
  j["sampleRate"] = r.sampleRate;
  j["rms"] = shortest(r.rms);
  j["peak"] = shortest(r.peak);
  j["voicedFraction"] = shortest(r.voicedFraction);
  j["envelopeModulation"] = shortest(r.envelopeModulation);
  j["vadThreshold"] = shortest(r.vadThreshold);
  j["outcome"] = r.outcome;
  putOptional(j, "detectedLanguage", r.detectedLanguage);
  if (r.languageProbability) j["languageProbability"] = shortest(*r.languageProbability);
  putOptional(j, "model", r.model);
  putOptional(j, "beamSize", r.beamSize);
  if (r.decodeMillis) j["decodeMillis"] = finite(*r.decodeMillis);
  putOptional(j, "text", r.text);
  putOptional(j, "rawSegmentCount", r.rawSegmentCount);
  putOptional(j, "keptSegmentCount", r.keptSegmentCount);
}

namespace {

template <class T>
std::optional<T> optionalField(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

}  // namespace

void from_json(const nlohmann::json& j, CallAudioDiagnostics::UtteranceRecord& r) {
  CallAudioDiagnostics::UtteranceRecord read;
  read.index = j.at("index").get<std::int64_t>();
  read.channel = j.at("channel").get<std::string>();
  read.atSeconds = j.at("atSeconds").get<double>();
  read.durationSeconds = j.at("durationSeconds").get<double>();
  read.sampleCount = j.at("sampleCount").get<std::int64_t>();
  read.sampleRate = j.at("sampleRate").get<std::int64_t>();
  read.rms = j.at("rms").get<float>();
  read.peak = j.at("peak").get<float>();
  read.voicedFraction = j.at("voicedFraction").get<float>();
  read.envelopeModulation = j.at("envelopeModulation").get<float>();
  read.vadThreshold = j.at("vadThreshold").get<float>();
  read.outcome = j.at("outcome").get<std::string>();
  read.detectedLanguage = optionalField<std::string>(j, "detectedLanguage");
  read.languageProbability = optionalField<float>(j, "languageProbability");
  read.model = optionalField<std::string>(j, "model");
  read.beamSize = optionalField<std::int64_t>(j, "beamSize");
  read.decodeMillis = optionalField<double>(j, "decodeMillis");
  read.text = optionalField<std::string>(j, "text");
  read.rawSegmentCount = optionalField<std::int64_t>(j, "rawSegmentCount");
  read.keptSegmentCount = optionalField<std::int64_t>(j, "keptSegmentCount");
  r = std::move(read);
}

}  // namespace lumo
