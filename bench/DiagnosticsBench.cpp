// The diagnostics archive and the update check: the listing of the agent folder beside a
// raw walk with one lstat per file, the stored ZIP beside zlib's CRC-32 and a copy of the
// same bytes, and the manifest check beside OpenSSL's own Ed25519 verification.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/shell/DiagnosticsBundle.hpp"
#include "kit/shell/MinimalZipWriter.hpp"
#include "kit/shell/UpdateChecker.hpp"

namespace {

namespace fs = std::filesystem;

// An agent folder of `files` small files, a hundred to a sub-folder, built once per size.
const lumo::Workspace& agentWith(int files) {
  // Both statics outlive every benchmark call, so the listing and the raw walk of one size read
  // the very same files. The folder is declared first and is therefore destroyed after the
  // workspaces that point into it.
  static ScratchFolder folder;
  static std::map<int, lumo::Workspace> built;
  auto it = built.find(files);
  if (it != built.end()) return it->second;
  // Each size gets a folder of its own, such as `1000` or `10000`, so a walk of one size never
  // counts the files of another.
  lumo::Workspace workspace(folder.root / std::to_string(files));
  for (int i = 0; i < files; ++i) {
    const fs::path dir = workspace.agentDir() / "egress-sidecars" / std::to_string(i / 100);
    // The sub-folder is made once, at its first file: file 250 goes into `2`, which was created at
    // i = 200. An ofstream doesn't create folders, and would fail without a sound if this came
    // later.
    if (i % 100 == 0) fs::create_directories(dir);
    std::ofstream(dir / (std::to_string(i) + ".enc")) << "sealed";
  }
  // A std::map never moves its nodes, so the reference handed out here stays valid when later
  // sizes are added.
  return built.emplace(files, workspace).first->second;
}

void BM_LogMetadata(benchmark::State& state) {
  // Fetched before the loop, so building up to 100,000 files stays out of the measured time.
  // Google Benchmark may enter the function more than once for a size; only the first entry
  // builds.
  const auto& workspace = agentWith(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lumo::DiagnosticsBundle::logMetadata(workspace));
}
BENCHMARK(BM_LogMetadata)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RawWalkAndStat(benchmark::State& state) {
  const auto& workspace = agentWith(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    long long bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(workspace.agentDir())) {
      struct stat st {};
      // lstat reports on a link itself instead of following it. Folders and entries whose lstat
      // fails add nothing; each sidecar file adds the 6 bytes of "sealed", so 1,000 of them add
      // 6,000.
      if (::lstat(entry.path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) bytes += st.st_size;
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_RawWalkAndStat)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The names must match the registered ones exactly, with the Arg after the slash.
LUMO_BENCH_PAIR("agent listing, 1k files", "BM_LogMetadata/1000", "BM_RawWalkAndStat/1000");
LUMO_BENCH_PAIR("agent listing, 10k files", "BM_LogMetadata/10000", "BM_RawWalkAndStat/10000");
LUMO_BENCH_PAIR("agent listing, 100k files", "BM_LogMetadata/100000", "BM_RawWalkAndStat/100000");

// Seven files of 64 KB, or one of 10 MB.
std::vector<std::string> zipFiles(int kind) {
  // Kind 0 makes 7 × 65,536 = 458,752 bytes; any other kind makes one file of 10,485,760.
  if (kind == 0) return std::vector<std::string>(7, std::string(64 * 1024, 'a'));
  return {std::string(10 * 1024 * 1024, 'b')};
}

void BM_StoredZip(benchmark::State& state) {
  const auto files = zipFiles(static_cast<int>(state.range(0)));
  // Taken once, so every pass stamps its archive alike and the clock is not read in the loop.
  const auto stamp = std::chrono::system_clock::now();
  for (auto _ : state) {
    lumo::MinimalZipWriter zip(stamp);
    for (std::size_t i = 0; i < files.size(); ++i) zip.addFile("f" + std::to_string(i), files[i]);
    benchmark::DoNotOptimize(zip.finalize());
  }
}
BENCHMARK(BM_StoredZip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RawCrcAndCopy(benchmark::State& state) {
  const auto files = zipFiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string out;
    uLong crcs = 0;
    for (const auto& f : files) {
      // Each file's CRC starts afresh from 0, as a ZIP keeps one per entry. The XOR only folds
      // them into one value to keep alive; it is not the CRC of the joined bytes.
      crcs ^= ::crc32(0L, reinterpret_cast<const Bytef*>(f.data()), static_cast<uInt>(f.size()));
      out += f;
    }
    benchmark::DoNotOptimize(crcs);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RawCrcAndCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
LUMO_BENCH_PAIR("stored ZIP, 7 × 64 KB", "BM_StoredZip/0", "BM_RawCrcAndCopy/0");
LUMO_BENCH_PAIR("stored ZIP, 10 MB", "BM_StoredZip/1", "BM_RawCrcAndCopy/1");

// Members are initialised in the order declared: the signature reads the private key and the
// manifest, so it has to stay last.
struct SignedManifest {
  lumo::crypto::Ed25519KeyPair pair = lumo::crypto::ed25519Generate();
  std::string manifest = R"({"version":"9.9.9","url":"https://example.org/lumo/9.9.9"})";
  std::string signature =
      lumo::crypto::toString(lumo::crypto::ed25519Sign(pair.privateKey, manifest));
};

void BM_ManifestCheck(benchmark::State& state) {
  const SignedManifest s;
  const lumo::UpdateCheckConfig config{true, "https://example.org/updates/manifest.json",
                                       lumo::crypto::base64Encode(s.pair.publicKey)};
  for (auto _ : state) {
    // The fetch callback answers from memory with copies of the manifest and signature, so no
    // download is timed, and the egress callback drops what it is told. The manifest's 9.9.9 is
    // newer than the 0.1.0 passed in.
    benchmark::DoNotOptimize(lumo::UpdateChecker::check(
        "0.1.0", config, [](const lumo::EgressAttempt&) {},
        [&](const std::string&) {
          return lumo::UpdateChecker::Fetched{s.manifest, s.signature};
        }));
  }
}
BENCHMARK(BM_ManifestCheck)->Unit(benchmark::kMicrosecond);

void BM_RawDigestVerify(benchmark::State& state) {
  const SignedManifest s;
  for (auto _ : state) {
    // Key and context are made and freed in every pass, so the figure covers the whole cost of one
    // check from raw key bytes, not just the verification.
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, s.pair.publicKey.data(),
                                                s.pair.publicKey.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL then takes the
    // message in one call, not in pieces.
    EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key);
    const int ok = EVP_DigestVerify(
        ctx, reinterpret_cast<const unsigned char*>(s.signature.data()), s.signature.size(),
        reinterpret_cast<const unsigned char*>(s.manifest.data()), s.manifest.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_RawDigestVerify)->Unit(benchmark::kMicrosecond);
LUMO_BENCH_PAIR("signed manifest check", "BM_ManifestCheck", "BM_RawDigestVerify");

}  // namespace
