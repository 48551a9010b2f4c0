/*
 * Carries out read, delete, undo and select on a running Calc by way of a separate helper process.
 * Each operation builds a JSON request and passes it to call(), which finds the office of the
 * front process, gets a pipe name from acceptingPipe(), runs the helper and turns its exit code
 * and reply into a status. The pipes opened so far are kept in accepted_, guarded by the mutex
 * that call() holds for the whole exchange. shutdown() withdraws them and also runs from the
 * destructor.
 */
#include "app/platform/sheet/CalcBridge.hpp"

#include <unistd.h>

#include <random>

#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/catch/flow/SheetReply.hpp"
#include "kit/hands/ProcessShellRunner.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Status = SheetBridgeResult::Status;

constexpr std::string_view kCalcID = "libreoffice-calc";
constexpr std::size_t kMaxReply = 16u << 20;
constexpr auto kReadLimit = std::chrono::seconds(10);
constexpr auto kWriteLimit = std::chrono::seconds(5);
// Applies to each soffice run that opens or withdraws a pipe. The first read of an office may
// therefore take this limit plus kReadLimit, 40 s together.
constexpr auto kAcceptLimit = std::chrono::seconds(30);

// Two 32-bit draws, each padded to eight digits, give 16 characters; with the terminator they fill
// the buffer exactly.
std::string randomHex() {
  std::random_device random;
  char out[17];
  std::snprintf(out, sizeof out, "%08x%08x", random(), random());
  return out;
}

std::string acceptArgument(const std::string& verb, const std::string& pipe) {
  return "--" + verb + "=pipe,name=" + pipe + ";urp;";
}

// The profile argument is repeated so that soffice reaches the instance running on that profile;
// without it the default profile would be addressed.
std::vector<std::string> officeCommand(const OfficeInstance& office, const std::string& flag) {
  std::vector<std::string> argv = {(office.program / "soffice").string()};
  if (office.profileArgument) argv.push_back(*office.profileArgument);
  argv.push_back(flag);
  return argv;
}

// Refusals the helper reports after a re-check: the sheet changed, nothing was touched.
bool isRefusal(const std::string& code) {
  return code == "row-changed" || code == "total-changed" || code == "wrong-doc" ||
         code == "not-on-top" || code == "read-only" || code == "protected";
}

}  // namespace

CalcBridge::CalcBridge(fs::path helper, Log log)
    : helper_(std::move(helper)), log_(std::move(log)) {
  std::error_code error;
  // An empty helper_ is the bridge's switched-off state: supported() and call() both test for it,
  // so a path that cannot be executed is cleared here.
  if (helper_.empty() || ::access(helper_.c_str(), X_OK) != 0) {
    log_("sheet: the spreadsheet helper is not built here; Calc is read from the screen only");
    helper_.clear();
  }
}

CalcBridge::~CalcBridge() { shutdown(); }

fs::path CalcBridge::defaultHelper() {
  // The override is returned without a check; the constructor tests whether it can be executed.
  if (const char* forced = std::getenv("LUMO_SHEET_HELPER")) return forced;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside = self.parent_path() / "lumo-sheet-helper";
    if (fs::exists(beside, error)) return beside;
  }
#ifdef LUMO_SHEET_HELPER
  return LUMO_SHEET_HELPER;
#else
  return {};
#endif
}

std::vector<std::string> CalcBridge::supported() const {
  if (helper_.empty()) return {};
  return {std::string(kCalcID)};
}

// Call with mutex_ held, since accepted_ is read and changed here. An office is asked once per
// socket path and its pipe name reused; a failed attempt is not stored, so the next request tries
// again.
std::optional<std::string> CalcBridge::acceptingPipe(const OfficeInstance& office) {
  const auto known = accepted_.find(office.socket.string());
  if (known != accepted_.end()) return known->second.pipe;
  const std::string pipe = "lumo-" + randomHex();
  const auto result = ProcessShellRunner::run(officeCommand(office, acceptArgument("accept", pipe)),
                                              "/", {"", kAcceptLimit});
  if (!result.ok()) {
    log_("sheet: the office did not accept a pipe (exit " + std::to_string(result.exitCode) + ")");
    return std::nullopt;
  }
  accepted_[office.socket.string()] = {office, pipe};
  return pipe;
}

CalcBridge::Reply CalcBridge::call(const SheetFront& front, const Json& request,
                                   std::chrono::milliseconds limit) {
  if (helper_.empty() || front.appID != kCalcID) return {{Status::unsupported, ""}, {}};
  // Held until the helper has finished, so a shutdown() from another thread waits for the request
  // under way.
  std::lock_guard lock(mutex_);
  const auto office = OfficeInstance::ofProcess(front.pid);
  // Not running for us (or not an office at all): asking it anything would start one.
  if (!office || !office->isLive()) return {{Status::notAuthorized, "no office"}, {}};
  const auto pipe = acceptingPipe(*office);
  if (!pipe) return {{Status::notAuthorized, "no pipe"}, {}};

  const auto result = ProcessShellRunner::run({helper_.string(), "--pipe", *pipe}, "/",
                                              {request.dump(), limit, kMaxReply});
  // Depth-bounded: the helper relays what a spreadsheet holds.
  Json body = parseJson(result.stdout).value_or(nullptr);
  const std::string op = request.value("op", "");
  // Exit code 1 means the helper reported an error in its JSON; codes other than 0 and 1 count as
  // a failed run. The object check also covers exit code 0, and body.value() below depends on it.
  if (!body.is_object() || (result.exitCode != 0 && result.exitCode != 1)) {
    log_("sheet: " + op + " failed (exit " + std::to_string(result.exitCode) + ")");
    return {{Status::failed, "helper exit " + std::to_string(result.exitCode)}, {}};
  }
  if (result.exitCode == 0) return {{Status::ok, ""}, std::move(body)};
  const std::string code = body.value("error", "");
  if (code == "no-office") {
    // The pipe is gone (the office restarted): ask again next time.
    accepted_.erase(office->socket.string());
    // This request is not repeated. With the entry erased, the next one makes a fresh pipe name
    // and asks the office to accept again.
    return {{Status::notAuthorized, code}, {}};
  }
  if (isRefusal(code)) return {{Status::refused, code}, {}};
  log_("sheet: " + op + " failed: " + code);
  return {{Status::failed, code}, {}};
}

std::optional<SheetGrid> CalcBridge::gridFromReply(const Json& reply) {
  return SheetReply::grid(reply);
}

SheetReadOutcome CalcBridge::read(const SheetFront& front) {
  auto reply = call(front, {{"op", "read"}}, kReadLimit);
  // On failure the grid is left at its default, so callers must look at the result before using
  // it.
  if (!reply.result.ok()) return {reply.result, {}};
  auto grid = gridFromReply(reply.body);
  if (!grid) return {{Status::failed, "unreadable reply"}, {}};
  return {reply.result, std::move(*grid)};
}

// The request carries the formulas the caller last saw in the row, and a mismatch comes back as
// refused with "row-changed". The undo title given here is the one to pass to undo() later.
SheetBridgeResult CalcBridge::deleteRow(const SheetFront& front, const SheetDeleteRequest& r) {
  Json request = {{"op", "delete"},
                  {"url", r.url},
                  {"title", r.title},
                  {"row", r.row},
                  {"first_column", r.firstColumn},
                  {"ledger_first_column", r.ledgerFirstColumn},
                  {"ledger_last_column", r.ledgerLastColumn},
                  {"expect", r.expectFormulas},
                  {"undo_title", r.undoTitle}};
  // Without a total the key is left out altogether, not sent as null.
  if (r.total)
    request["total"] = {{"row", r.total->row},
                        {"column", r.total->column},
                        {"expect", r.total->expectFormula},
                        {"value", r.total->value}};
  return call(front, request, kWriteLimit).result;
}

SheetBridgeResult CalcBridge::undo(const SheetFront& front, const std::string& url,
                                   const std::string& title, const std::string& undoTitle) {
  return call(front, {{"op", "undo"}, {"url", url}, {"title", title}, {"undo_title", undoTitle}},
              kWriteLimit)
      .result;
}

// Unlike delete and undo, this request names no document, only a row and a column range.
SheetBridgeResult CalcBridge::select(const SheetFront& front, std::int64_t row,
                                     std::int64_t firstColumn, std::int64_t lastColumn) {
  return call(front,
              {{"op", "select"},
               {"row", row},
               {"first_column", firstColumn},
               {"last_column", lastColumn}},
              kWriteLimit)
      .result;
}

// Clearing the map makes a second call do nothing, as when the destructor follows an explicit
// shutdown. The results of the withdrawals are ignored, and each live office may take up to
// kAcceptLimit.
void CalcBridge::shutdown() {
  std::lock_guard lock(mutex_);
  for (const auto& [socket, accepted] : accepted_) {
    // Only while the office lives: to a dead socket the call would start a new office.
    if (!accepted.office.isLive()) continue;
    ProcessShellRunner::run(
        officeCommand(accepted.office, acceptArgument("unaccept", accepted.pipe)), "/",
        {"", kAcceptLimit});
  }
  accepted_.clear();
}

}  // namespace lumo
