#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/sheet/OfficeInstance.hpp"
#include "kit/base/Json.hpp"
#include "kit/catch/SheetBridge.hpp"

namespace lumo {

// The spreadsheet bridge to a LibreOffice Calc the operator already runs. It never starts
// an office: an office is only reached when its single-instance socket answers, and then
// asked once to accept on a private named pipe ("lumo-<random hex>"), which is withdrawn
// again by `shutdown`. Each request runs `lumo-sheet-helper` as its own process (JSON in,
// JSON out), one at a time, killed after 10 s for a read and 5 s otherwise.
class CalcBridge final : public SheetBridge {
 public:
  using Log = std::function<void(std::string_view)>;
  // `helper` empty or missing: the bridge supports nothing (said once in the log).
  CalcBridge(std::filesystem::path helper, Log log);
  ~CalcBridge() override;

  // The helper beside the running executable, else the one the build made.
  static std::filesystem::path defaultHelper();

  std::vector<std::string> supported() const override;
  SheetReadOutcome read(const SheetFront& front) override;
  SheetBridgeResult deleteRow(const SheetFront& front, const SheetDeleteRequest& request) override;
  SheetBridgeResult undo(const SheetFront& front, const std::string& url, const std::string& title,
                         const std::string& undoTitle) override;
  SheetBridgeResult select(const SheetFront& front, std::int64_t row, std::int64_t firstColumn,
                           std::int64_t lastColumn) override;

  // Withdraws every pipe this bridge opened, on offices that still run.
  void shutdown() override;

  // A read reply of the helper as a grid, each cell as the operator sees it.
  static std::optional<SheetGrid> gridFromReply(const Json& reply);

 private:
  struct Reply {
    SheetBridgeResult result;
    Json body;
  };
  Reply call(const SheetFront& front, const Json& request, std::chrono::milliseconds limit);
  std::optional<std::string> acceptingPipe(const OfficeInstance& office);

  std::filesystem::path helper_;
  Log log_;
  std::mutex mutex_;  // one helper at a time
  struct Accepted {
    OfficeInstance office;
    std::string pipe;
  };
  std::map<std::string, Accepted> accepted_;  // by socket path
};

}  // namespace lumo
