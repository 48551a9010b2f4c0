#pragma once
// The day's journal as an end-to-end test of the real executable reads it: a workspace made
// ready for watching, the journal key the app will find, and the sealed runs it wrote.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/keychain/KeychainStore.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/DataKeyResolver.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/perception/JournalKeyResolver.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo::test {

// Onboarded, so the app goes straight to watching instead of the first-run ceremony; no
// call listening, which would fetch a speech model these tests have no use for.
inline void prepareWatching(const std::filesystem::path& workspace,
                            const std::filesystem::path& configHome) {
  std::filesystem::create_directories(workspace / "agent");
  writeFileAtomically(workspace / "agent" / "onboarded.flag", "");
  std::filesystem::create_directories(configHome / "lumo");
  writeFileAtomically(configHome / "lumo" / "defaults.json", R"({"lumo.call.enabled": false})");
}

// The journal key of the session's keyring, put there first when there is none, so the app
// under test finds it instead of minting one at the same time as another test.
inline std::optional<crypto::Bytes> journalKey() {
  KeychainStore keychain;
  if (!keychain.read(JournalKey::account))
    keychain.write(crypto::base64Encode(crypto::randomBytes(32)), JournalKey::account);
  const auto text = keychain.read(JournalKey::account);
  if (!text) return std::nullopt;
  const auto stored = StoredDataKey::fromBase64(*text);
  if (stored.status != StoredDataKey::Status::found) return std::nullopt;
  return stored.key;
}

// Today's runs, as the app sealed them.
inline std::vector<Observation> journaledRuns(const std::filesystem::path& workspace,
                                              const crypto::Bytes& key) {
  const DayJournal journal(Workspace(workspace), std::make_shared<EncryptedJournalCodec>(key));
  DayJournal::clearDayCache();
  return journal.day(localDayKey(std::chrono::system_clock::now()));
}

// Today's run whose title holds `title`, as the app sealed it.
inline std::optional<Observation> journaledRun(const std::filesystem::path& workspace,
                                               const crypto::Bytes& key, const std::string& title) {
  const DayJournal journal(Workspace(workspace), std::make_shared<EncryptedJournalCodec>(key));
  DayJournal::clearDayCache();
  for (const auto& run : journal.day(localDayKey(std::chrono::system_clock::now())))
    if (run.title && text::contains(*run.title, title)) return run;
  return std::nullopt;
}

// Screen text on for `appID`'s windows, and a shareable space that windows titled "Acme
// Ledger" belong to: only text of a known space that may leave the device is journaled.
inline void prepareScreenText(const std::filesystem::path& workspace,
                              const std::filesystem::path& configHome, const std::string& appID) {
  const Workspace ws(workspace);
  ws.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  SignalsStore(ws).save({"acme", {}, {"Acme Ledger"}, {}, {}, 1.0});
  writeFileAtomically(configHome / "lumo" / "defaults.json",
                      R"({"lumo.call.enabled": false, "lumo.sight.apps": [")" + appID + R"("]})");
}

// Today's run titled with `title` whose text holds `words`, as the app sealed it.
inline std::optional<Observation> journaledText(const std::filesystem::path& workspace,
                                                const crypto::Bytes& key, const std::string& title,
                                                const std::string& words) {
  const DayJournal journal(Workspace(workspace), std::make_shared<EncryptedJournalCodec>(key));
  DayJournal::clearDayCache();
  for (const auto& run : journal.day(localDayKey(std::chrono::system_clock::now())))
    if (run.title && text::contains(*run.title, title) && run.text &&
        text::contains(*run.text, words))
      return run;
  return std::nullopt;
}

// Today's journal file as it lies on disk.
inline std::optional<std::string> journalBytes(const std::filesystem::path& workspace,
                                               const crypto::Bytes& key) {
  const DayJournal journal(Workspace(workspace), std::make_shared<EncryptedJournalCodec>(key));
  return readFile(journal.url(localDayKey(std::chrono::system_clock::now())));
}

}  // namespace lumo::test
