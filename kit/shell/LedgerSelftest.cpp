#include "kit/shell/LedgerSelftest.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/guards/Redactor.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SelftestFolder.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EditDistance.hpp"
#include "kit/model/EgressGuard.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/shell/DiagnosticsBundle.hpp"
#include "kit/shell/LumoUpdateManifestKey.hpp"
#include "kit/shell/UpdateChecker.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using Check = std::function<void(std::string, bool)>;

// Test data only; never a real credential or address.
const std::string kApiKey = "sk-ant-TESTONLY0123456789abcdefXYZ";
const std::string kEmail = "ops.lead@tarnby-example.com";
const std::string kEmailWithoutTld = "ops.lead@tarnby-example";
const std::string kPlantedToken = "LUMO-PLANTED-7f3a9c";
const std::string kEndpoint = "https://updates.lumo.example/updates/manifest.json";
const std::string kOtherEndpoint = "https://mirror.lumo.example/updates/manifest.json";
const std::string kDownload = "https://updates.lumo.example/download";

// A fixed key built at run time: the keyring is never asked.
crypto::Bytes testKey() {
  crypto::Bytes key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
  return key;
}

// A cloud provider that keeps every request and answers "ok".
class SizeCapMock final : public ModelProvider {
 public:
  std::string name() const override { return "anthropic"; }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest& request) override {
    sent.push_back(request);
    return GenResponse("ok", "anthropic:selftest", 0);
  }
  std::vector<GenRequest> sent;
};

template <class T>
bool is(const SidecarPayload& payload) {
  return std::holds_alternative<T>(payload);
}

bool presentWith(const SidecarPayload& payload, const std::string& bytes) {
  const auto* present = std::get_if<SidecarPresent>(&payload);
  return present && present->bytes == bytes;
}

Workspace scaffolded(const fs::path& root) {
  const Workspace ws(root);
  try {
    ws.scaffold("tester");
  } catch (const std::exception&) {
    // A workspace that cannot be made only fails the checks that need it.
  }
  return ws;
}

EgressAttempt allowed(const std::string& space, const std::string& payload) {
  return {space, "redacted", "anthropic", true, {}, payload};
}

void cloudPolicyStage(const Check& check) {
  check("CloudPolicy.parse: missing/blank → redacted (unchanged default-open state)",
        parseCloudPolicy(std::nullopt) == CloudPolicy::redacted &&
            parseCloudPolicy("") == CloudPolicy::redacted &&
            parseCloudPolicy("   ") == CloudPolicy::redacted);
  check(
      "CloudPolicy.parse: present-but-garbled → onDeviceOnly (fail to the safest state, never "
      "silently open)",
      parseCloudPolicy("not-a-real-policy") == CloudPolicy::onDeviceOnly &&
          parseCloudPolicy("cloud_ok_typo") == CloudPolicy::onDeviceOnly);
  check("CloudPolicy.parse: known values still round-trip",
        parseCloudPolicy("cloud_ok") == CloudPolicy::cloudOK &&
            parseCloudPolicy("REDACTED") == CloudPolicy::redacted &&
            parseCloudPolicy("on_device_only") == CloudPolicy::onDeviceOnly);
}

void sizeCapStage(const Check& check) {
  auto mock = std::make_shared<SizeCapMock>();
  EgressGuard guard(mock, Redactor::shared(), true);
  try {
    guard.complete(
        GenRequest("s", std::string(250000, 'x'), "", 2048, "acme", CloudPolicy::redacted));
  } catch (const std::exception&) {
    // The mock then received nothing and the check fails.
  }
  bool capped = false;
  for (const auto& request : mock->sent) {
    if (request.user.size() < 250000 && text::contains(request.user, "[REDACTED:SIZE_CAP]")) {
      capped = true;
    }
  }
  check("EgressGuard size cap: oversized payload truncated before it would egress", capped);
}

void chainStage(const Workspace& ws, const Check& check) {
  EgressLedger ledger(ws, testKey());
  const auto now = std::chrono::system_clock::now();
  const std::string first = "acme secret payload — " + kApiKey;
  ledger.record({"acme", "redacted", "anthropic", true, {{"[REDACTED:API_KEY]", 1}}, first}, now);
  ledger.record({"acme", "on_device_only", "anthropic", false, {}, ""}, now);
  ledger.record(allowed("tarnby", "tarnby secret payload — " + kEmail), now);

  const auto entries = ledger.entries();
  check("EgressLedger: chain append recorded 3 entries", entries.size() == 3);
  check("EgressLedger: chain links (entry N's prevChainHash == entry N-1's hash)",
        entries.size() == 3 && entries[1].prevChainHash == entries[0].hash &&
            entries[2].prevChainHash == entries[1].hash);
  check("EgressLedger: verifyChain passes on an untampered chain", ledger.verifyChain());

  const std::string marker = kApiKey.substr(0, 8);
  std::optional<std::string> sidecar;
  if (!entries.empty()) sidecar = readFile(ledger.sidecarsDir() / (entries[0].hash + ".enc"));
  check("EgressLedger: sidecar file exists and is NOT plaintext (secret marker absent)",
        sidecar && !sidecar->empty() && !text::contains(*sidecar, marker));
  const auto chain = readFile(ledger.chainURL());
  check("EgressLedger: chain JSONL never contains the payload itself (metadata only)",
        chain && !text::contains(*chain, marker) && !text::contains(*chain, kEmailWithoutTld));
  check("EgressLedger: payload(forHash:) decrypts the sidecar for an allowed entry",
        !entries.empty() && presentWith(ledger.payload(entries[0].hash), first));
  check(
      "EgressLedger: payload(forHash:) is .notFound for a blocked entry (nothing was ever "
      "sealed)",
      entries.size() >= 2 && is<SidecarNotFound>(ledger.payload(entries[1].hash)));

  bool tamperCaught = false;
  if (chain && !entries.empty()) {
    const std::string field = "\"byteCount\":" + std::to_string(entries[0].byteCount);
    try {
      writeFileAtomically(ledger.chainURL(),
                          text::replaceAll(*chain, field, "\"byteCount\":999999"));
      tamperCaught = !ledger.verifyChain();
    } catch (const std::exception&) {
    }
  }
  check("EgressLedger: tampering ONE stored field breaks verifyChain", tamperCaught);
}

void purgeStage(const Workspace& ws, const Check& check) {
  EgressLedger ledger(ws, testKey());
  const auto now = std::chrono::system_clock::now();
  ledger.record(allowed("acme", "acme-1"), now);
  ledger.record(allowed("acme", "acme-2"), now);
  ledger.record(allowed("tarnby", "tarnby-1"), now);
  const int purged = ledger.purge(std::set<std::string>{"acme"});
  const auto entries = ledger.entries();
  const auto payload = [&](std::size_t i) {
    return i < entries.size() ? ledger.payload(entries[i].hash) : SidecarPayload{};
  };

  check("EgressLedger: purge(spaces:) returns the exact count purged", purged == 2);
  check("EgressLedger: purged entry 1 reads back as a tombstone", is<SidecarPurged>(payload(0)));
  check("EgressLedger: purged entry 2 reads back as a tombstone", is<SidecarPurged>(payload(1)));
  check("EgressLedger: un-purged (tarnby) sidecar still present",
        presentWith(payload(2), "tarnby-1"));
  check(
      "EgressLedger: chain STILL verifies after a sidecar purge (chain never depended on the "
      "bytes)",
      ledger.verifyChain());
}

void forgetCascadeStage(const Workspace& ws, const Check& check) {
  std::optional<PurgeReport> report;
  try {
    ws.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    ws.ensureSpace("tarnby", "Tarnby", "client", CloudPolicy::redacted);
  } catch (const std::exception&) {
  }
  EgressLedger ledger(ws, testKey());
  const auto now = std::chrono::system_clock::now();
  ledger.record(allowed("acme", "acme-f1"), now);
  ledger.record(allowed("tarnby", "tarnby-f1"), now);
  try {
    FileMemoryStore store(ws);
    NoDraftPurge drafts;
    report = ForgetEngine::forget(ForgetSpace{"acme"}, ws, store, now, drafts, ledger);
  } catch (const std::exception&) {
  }
  const auto entries = ledger.entries();
  const auto payloadOf = [&](const std::string& space) -> SidecarPayload {
    for (const auto& e : entries) {
      if (e.space == space) return ledger.payload(e.hash);
    }
    return SidecarNotFound{};
  };

  const std::string seam = "ForgetEngine + EgressSidecarPurging seam: ";
  check(seam + "forget(space) purges exactly that space's sidecar(s)",
        report && report->egressSidecars == 1);
  check(seam + "the forgotten space's sidecar is now a tombstone",
        is<SidecarPurged>(payloadOf("acme")));
  check(seam + "an UNRELATED space's sidecar is untouched",
        presentWith(payloadOf("tarnby"), "tarnby-f1"));
  check(seam + "chain still verifies after the cascade purge", ledger.verifyChain());
}

void editDistanceStage(const Check& check) {
  check("EditDistance.levenshtein: classic kitten→sitting == 3",
        EditDistance::levenshtein("kitten", "sitting") == 3);
  check("EditDistance.levenshtein: identical strings == 0",
        EditDistance::levenshtein("same text", "same text") == 0);
  check("EditDistance.levenshtein: empty vs non-empty == length",
        EditDistance::levenshtein("", "abc") == 3);
}

void usageStage(const Workspace& ws, const fs::path& root, const Check& check) {
  UsageLedger ledger(ws);
  const auto now = std::chrono::system_clock::now();
  ledger.recordEvent("brief_open", "acme", "opened", std::nullopt, std::nullopt, now);
  ledger.recordEvent("hero_moment", "acme", "overdue NDA surfaced", 3, std::nullopt, now);
  const std::string draft = "Hi there, following up";
  const std::string typed = "Hi there, followingup";
  ledger.recordDraftInsert("acme", draft, typed, now);

  const auto events = ledger.all();
  bool heroAge = false;
  for (const auto& e : events) {
    if (e.kind == "hero_moment") {
      heroAge = e.evidenceAgeDays == 3;
      break;
    }
  }
  check("UsageLedger: round-trips events (incl. hero-moment evidenceAgeDays)",
        events.size() == 3 && heroAge);
  bool distanceKept = false, bodiesStored = false;
  for (const auto& e : events) {
    if (e.kind == "draft_insert") {
      distanceKept = e.editDistance == EditDistance::levenshtein(draft, typed);
    }
    if (text::contains(e.detail, "following up")) bodiesStored = true;
  }
  check(
      "UsageLedger: recordDraftInsert computes a non-storage edit distance (never stores the "
      "bodies)",
      distanceKept && !bodiesStored);

  ledger.recordEvent("resolve", "tarnby", "kept", std::nullopt, std::nullopt,
                     now - std::chrono::seconds(2592000));
  const auto file = UsageLedgerExport::exportWeek(ledger, now - std::chrono::seconds(604800),
                                                  root / "exports", now);
  const auto text = readFile(file).value_or("");
  check("UsageLedgerExport: writes a file with a human-readable summary + raw JSON",
        text::contains(text, "this week's usage ledger") && text::contains(text, "raw JSON") &&
            text::contains(text, "acme"));
  check("UsageLedgerExport: an event older than the window is excluded from the summary tally",
        !text.empty() && !text::contains(text, "tarnby"));
}

void diagnosticsStage(const Workspace& ws, const Check& check) {
  Observation o;
  o.at = "2026-07-05T09:00:00Z";
  o.until = "2026-07-05T09:05:00Z";
  o.space = "acme";
  o.app = "com.apple.Notes";
  o.appName = "Notes";
  o.title = kPlantedToken;
  o.n = 1;
  DayJournal(ws.agentDir() / "journal").append(o, "2026-07-05");

  const DiagnosticsBundle::Info info{DiagnosticsBundle::systemInfoText(),
                                     "0.1.0-test",
                                     "433/433",
                                     {{"journal_codec", "plaintext"}},
                                     {{"accessibility", "granted"}},
                                     true};
  const auto zip = DiagnosticsBundle::build(ws, info);
  check(
      "DiagnosticsBundle: produces a well-formed ZIP (local + central + EOCD signatures "
      "present)",
      zip.rfind("PK\x03\x04", 0) == 0 && text::contains(zip, "PK\x01\x02") &&
          text::contains(zip, "PK\x05\x06"));
  bool allNames = true;
  for (const char* name : {"system-info.txt", "selftest-result.txt", "config-flags.txt",
                           "logs-metadata.txt", "perms-state.txt", "egress-chain-verify.txt"}) {
    allNames = allNames && text::contains(zip, name);
  }
  check("DiagnosticsBundle: contains the expected metadata files", allNames);
  check("DiagnosticsBundle: carries the egress chain-verify result ('valid')",
        text::contains(zip, "valid"));
  const auto empty = DiagnosticsBundle::build(ws, {"", "", "", {}, {}, std::nullopt});
  check(
      "DiagnosticsBundle: nil chain-verify result (no ledger yet) renders as 'no egress ledger "
      "yet', not a false failure",
      text::contains(empty, "no egress ledger yet"));
  check("DiagnosticsBundle: NEVER contains a planted journal token",
        !text::contains(zip, kPlantedToken));
}

void updateStage(const Check& check) {
  std::vector<std::string> calls;  // what the fetch was asked for
  std::vector<EgressAttempt> recorded;
  const auto spy = [&](const EgressAttempt& a) { recorded.push_back(a); };
  UpdateChecker::Fetched served;
  const auto fetch = [&](const std::string& url) {
    calls.push_back(url);
    return served;
  };
  const auto emptyFetch = [&](const std::string& url) {
    calls.push_back(url);
    return UpdateChecker::Fetched{};
  };

  const auto disabled =
      UpdateChecker::check("0.1.0", UpdateCheckConfig::disabledDefault(), {}, emptyFetch);
  check("UpdateChecker: disabled by default — never fetches",
        std::holds_alternative<UpdateDisabled>(disabled) && calls.empty());

  std::optional<crypto::Ed25519KeyPair> pair;
  try {
    pair = crypto::ed25519Generate();
  } catch (const std::exception&) {
  }
  const auto sign = [&](const std::string& bytes) {
    try {
      return pair ? crypto::toString(crypto::ed25519Sign(pair->privateKey, bytes)) : "";
    } catch (const std::exception&) {
      return std::string();
    }
  };
  const UpdateCheckConfig config{
      true, kEndpoint, pair ? std::optional(crypto::base64Encode(pair->publicKey)) : std::nullopt};
  const UpdateManifest newer{"9.9.9", kDownload};
  served = {newer.toJson(), sign(newer.toJson())};
  calls.clear();
  const auto available = UpdateChecker::check("0.1.0", config, spy, fetch);
  check(
      "UpdateChecker: no-identifier request shape (fetch sees ONLY the bare configured "
      "endpoint, called once)",
      calls == std::vector<std::string>{kEndpoint});
  check("UpdateChecker: valid signature + newer version → .available",
        available == UpdateCheckResult(UpdateAvailable{newer}));
  check(
      "UpdateChecker: a valid check lands ONE allowed entry in the egress ledger (model: "
      "update-check)",
      recorded.size() == 1 && recorded[0].allowed && recorded[0].model == "update-check");

  served = {newer.toJson(), sign("tampered")};
  recorded.clear();
  const auto tampered = UpdateChecker::check("0.1.0", config, spy, fetch);
  check("UpdateChecker: a bad signature is rejected, never treated as a valid manifest",
        std::holds_alternative<UpdateBadSignature>(tampered));
  check("UpdateChecker: a rejected signature still lands a BLOCKED entry in the ledger",
        recorded.size() == 1 && !recorded[0].allowed);

  calls.clear();
  const auto keyless = UpdateChecker::check("0.1.0", {true, kEndpoint, std::nullopt}, spy, fetch);
  check("UpdateChecker: enabled with no pinned key → misconfigured, not silently open",
        std::holds_alternative<UpdateMisconfigured>(keyless) && calls.empty());

  const std::string pinned(LumoUpdateManifestKey::pinnedPublicKeyBase64);
  const UpdateCheckConfig builtIn{true, kEndpoint, pinned};
  const auto from = [&](std::map<std::string, Json> defaults) {
    return UpdateCheckConfig::fromDefaults(defaults, kEndpoint, pinned);
  };
  check("UpdateCheckConfig.fromDefaults: missing key → ENABLED (dogfood posture — on by default)",
        from({}) == builtIn);
  check("UpdateCheckConfig.fromDefaults: explicitly false → disabled (operator opt-out honored)",
        from({{"lumo.updateCheckEnabled", false}}) == UpdateCheckConfig::disabledDefault());
  check(
      "UpdateCheckConfig.fromDefaults: garbled (non-bool) value → disabled, FAILS CLOSED not "
      "silently on",
      from({{"lumo.updateCheckEnabled", "yes"}}) == UpdateCheckConfig::disabledDefault());
  check("UpdateCheckConfig.fromDefaults: garbled (numeric) value → disabled, fails closed",
        from({{"lumo.updateCheckEnabled", 1}}) == UpdateCheckConfig::disabledDefault());
  check(
      "UpdateCheckConfig.fromDefaults: true → enabled, using the app's baked-in endpoint + "
      "pinned key",
      from({{"lumo.updateCheckEnabled", true}}) == builtIn);
  const auto overridden =
      from({{"lumo.updateCheckEnabled", true}, {"lumo.updateCheckEndpoint", kOtherEndpoint}});
  check(
      "UpdateCheckConfig.fromDefaults: an operator-supplied endpoint override wins over the "
      "baked-in default",
      overridden.enabled && overridden.endpoint == kOtherEndpoint);
  const auto pinnedKey = crypto::base64Decode(pinned);
  check(
      "LumoUpdateManifestKey.pinnedPublicKeyBase64: decodes to a valid Curve25519 signing "
      "public key",
      pinnedKey && crypto::ed25519IsPublicKey(*pinnedKey));

  const UpdateManifest same{"0.1.0", kDownload};
  served = {same.toJson(), sign(same.toJson())};
  recorded.clear();
  const auto upToDate = UpdateChecker::check("0.1.0", config, spy, fetch);
  check("UpdateChecker: version-equal signed manifest → .upToDate (no false update surfaced)",
        std::holds_alternative<UpdateUpToDate>(upToDate));
  check("UpdateChecker: an up-to-date check still audits ONE allowed egress-ledger entry",
        recorded.size() == 1 && recorded[0].allowed && recorded[0].model == "update-check");
}

}  // namespace

void runLedgerSelftest(const std::function<void(std::string, bool)>& check) {
  const SelftestFolder scratch("lumo-ledger-selftest-");
  // When the folder could not be made as our own, every write goes nowhere: a path under
  // a device file cannot be created, so the file checks fail instead of writing elsewhere.
  const fs::path root = scratch.ok() ? scratch.path() : fs::path("/dev/null/lumo-selftest");
  scaffolded(root);

  cloudPolicyStage(check);
  sizeCapStage(check);
  chainStage(scaffolded(root / "egress"), check);
  purgeStage(scaffolded(root / "egress2"), check);
  forgetCascadeStage(scaffolded(root / "egress3"), check);
  editDistanceStage(check);
  usageStage(scaffolded(root / "usage"), root, check);
  diagnosticsStage(scaffolded(root / "diagnose"), check);
  updateStage(check);
}

}  // namespace lumo
