// What the first use of OpenSSL leaves resident, step by step, in a fresh process:
//   the kit's crypto functions (OpenSSL started lean)  vs  raw OpenSSL 3 started with its
//   defaults doing the same steps through EVP.
// Each side runs in a child forked before anything here touches OpenSSL, as OpenSSL sets
// itself up once per process. A figure is libcrypto's resident pages plus the heap in use,
// grown over the steps; the code pages come in 64 KB at a time, as the kernel maps a read
// fault's neighbours too.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/base/Crypto.hpp"

namespace {

using lumo::crypto::Bytes;

// Forks one child for the kit's steps and one for the raw ones, and in each samples memory before
// the first step and after every step, so each step is charged only with what it added. The
// differences return to the parent as one fixed-size array over a pipe, and the parent prints them
// per step. The totals it reports leave out the last step. Both step lists must follow the order
// of the step names, since results are matched by index alone.
struct Resident {
  long libraryKb = 0;
  long heapKb = 0;
};

Resident residentNow() {
  Resident r;
  std::ifstream smaps("/proc/self/smaps");
  bool inLibrary = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's header line starts with an address range of at most 16 hex digits a side, so its
    // dash sits at index 16 or lower and before the first space: in "7f1200000000-7f1200021000
    // r-xp" it is at 12. The header decides whether the Rss lines that follow count, until the
    // next header.
    const auto dash = line.find('-');
    if (dash != std::string::npos && dash < 17 && line.find(' ') > dash) {
      inLibrary = line.find("libcrypto") != std::string::npos;
    } else if (inLibrary && line.rfind("Rss:", 0) == 0) {
      r.libraryKb += std::atol(line.c_str() + 4);
    }
  }
  // The smaps stream is still open here in every reading, so its own buffer cancels out of the
  // differences.
  r.heapKb = static_cast<long>(::mallinfo2().uordblks / 1024);
  return r;
}

// The array's size also sets the size of Growth, so a step list may not be longer than this. The
// signature step stays last because the totals drop the final entry.
constexpr std::array<const char*, 6> kSteps = {"sha-256",  "hmac-sha-256", "random bytes",
                                               "gcm seal", "gcm open",     "ed25519 verify"};
using Growth = std::array<Resident, kSteps.size()>;

// Runs the steps in a forked child; each step's growth comes back through a pipe.
bool measureInChild(const std::vector<std::function<void()>>& steps, Growth& growth) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Growth out{};
    Resident before = residentNow();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i]();
      const Resident after = residentNow();
      out[i] = {after.libraryKb - before.libraryKb, after.heapKb - before.heapKb};
      // The last reading becomes the next step's start, so the growths add up to the last reading
      // minus the first.
      before = after;
    }
    // The array is a small block of plain longs, so it fits the pipe's buffer and the child can
    // finish writing before the parent reads.
    const bool sent = ::write(fds[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    // _Exit skips exit handlers and stdio flushing, so output the parent had buffered before the
    // fork is not printed a second time.
    std::_Exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  // The parent has closed its own write end by now, so a child that dies early gives end of file
  // and a short read instead of a wait without end. A failed fork skips the read and returns
  // false.
  const bool read = pid > 0 && ::read(fds[0], &growth, sizeof growth) == sizeof growth;
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Built before main, so both children inherit the keys and their allocation is in no step's
// growth.
const Bytes kKey(32, 7);
const Bytes kPublicKey(32, 9);
const char kLine[] = "a journal line of ordinary length, sealed as every write is";

std::vector<std::function<void()>> kitSteps() {
  return {
      [] { lumo::crypto::sha256(kLine); },
      [] { lumo::crypto::hmacSha256Hex(kKey, kLine); },
      [] { lumo::crypto::randomBytes(12); },
      [] { benchmark::DoNotOptimize(lumo::crypto::aesGcmSeal(kKey, kLine)); },
      [] {
        // Sealing again inside this step gives it a box of its own; the step before has already
        // paid for the first seal.
        static const Bytes box = lumo::crypto::aesGcmSeal(kKey, kLine);
        benchmark::DoNotOptimize(lumo::crypto::aesGcmOpen(kKey, box));
      },
      [] { lumo::crypto::ed25519Verify(kPublicKey, kLine, Bytes(64)); },
  };
}

std::vector<std::function<void()>> rawSteps() {
  // The steps share these buffers and depend on their order: the random step fills the nonce,
  // sealing leaves ciphertext and tag in out, and opening reads both back. Being static, they add
  // nothing to the heap figure.
  static unsigned char out[EVP_MAX_MD_SIZE + sizeof kLine + 16];
  static unsigned char nonce[12];
  return {
      [] {
        unsigned int length = 0;
        EVP_Digest(kLine, sizeof kLine, out, &length, EVP_sha256(), nullptr);
      },
      [] {
        unsigned int length = 0;
        HMAC(EVP_sha256(), kKey.data(), static_cast<int>(kKey.size()),
             reinterpret_cast<const unsigned char*>(kLine), sizeof kLine, out, &length);
      },
      [] { RAND_bytes(nonce, sizeof nonce); },
      [] {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int length = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, kKey.data(), nonce);
        EVP_EncryptUpdate(ctx, out, &length, reinterpret_cast<const unsigned char*>(kLine),
                          sizeof kLine);
        EVP_EncryptFinal_ex(ctx, out + length, &length);
        // GCM ciphertext is as long as its plaintext, so the 16-byte tag goes directly after
        // sizeof kLine bytes, where the open step looks for it.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + sizeof kLine);
        EVP_CIPHER_CTX_free(ctx);
      },
      [] {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        unsigned char plain[sizeof kLine];
        int length = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, kKey.data(), nonce);
        EVP_DecryptUpdate(ctx, plain, &length, out, sizeof kLine);
        // The expected tag has to be set before the final call, which is what checks it.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, out + sizeof kLine);
        EVP_DecryptFinal_ex(ctx, plain + length, &length);
        EVP_CIPHER_CTX_free(ctx);
      },
      [] {
        EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, kPublicKey.data(),
                                                    kPublicKey.size());
        EVP_PKEY_free(key);
      },
  };
}

// Sums library and heap growth over the first `steps` entries; with 5 it covers indexes 0 to 4.
long total(const Growth& growth, std::size_t steps) {
  long sum = 0;
  for (std::size_t i = 0; i < steps; ++i) sum += growth[i].libraryKb + growth[i].heapKb;
  return sum;
}

void addRow(const std::string& path, long ours, long baseline, double goal) {
  const double ratio = static_cast<double>(ours) / static_cast<double>(baseline);
  std::printf("%-44s %9ld KB %9ld KB %6.2fx\n", path.c_str(), ours, baseline, ratio);
  // The file is opened for appending, so rows already in the table stay. The goal is written only
  // there, not to the console.
  if (const char* table = std::getenv("LUMO_BENCH_TABLE")) {
    std::ofstream(table, std::ios::app)
        << path << '\t' << ours << " KB\t" << baseline << " KB\t" << ratio << '\t' << goal << '\n';
  }
}

void BM_CryptoFirstUse(benchmark::State& state) {
  Growth kit{}, raw{};
  for (auto _ : state) {
    if (!measureInChild(kitSteps(), kit) || !measureInChild(rawSteps(), raw)) {
      state.SkipWithError("a measuring child failed");
      return;
    }
  }
  std::printf("\nfirst use of OpenSSL, growth per step (KB)   %18s %18s\n", "kit", "raw defaults");
  std::printf("  %-42s %8s %9s %8s %9s\n", "", "libcrypto", "heap", "libcrypto", "heap");
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    std::printf("  %-42s %8ld %9ld %8ld %9ld\n", kSteps[i], kit[i].libraryKb, kit[i].heapKb,
                raw[i].libraryKb, raw[i].heapKb);
  }
  // The journal's steps: what a resting app has used; ed25519 only checks an update.
  const std::size_t journalSteps = kSteps.size() - 1;
  state.counters["kit_KB"] = static_cast<double>(total(kit, journalSteps));
  state.counters["raw_KB"] = static_cast<double>(total(raw, journalSteps));
  addRow("crypto: first use resident (vs raw OpenSSL)", total(kit, journalSteps),
         total(raw, journalSteps), 1.0);
}
// One iteration is enough, as each measurement starts from a new child; further ones would only
// overwrite the figures.
BENCHMARK(BM_CryptoFirstUse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
