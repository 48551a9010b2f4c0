#pragma once
// A private connection to a D-Bus session bus for the KDE back-ends, opened per use so a
// read may run on any thread; and the small call helpers they share.
#include <gio/gio.h>

#include <chrono>
#include <string>

namespace lumo {

class KdeBus {
 public:
  // `address` empty: the session bus of this process's environment.
  explicit KdeBus(const std::string& address = {});
  ~KdeBus();
  KdeBus(const KdeBus&) = delete;
  KdeBus& operator=(const KdeBus&) = delete;

  bool isConnected() const { return connection_ != nullptr; }
  GDBusConnection* connection() const { return connection_; }
  const std::string& error() const { return error_; }
  // This connection's unique name, where a service calls back.
  std::string uniqueName() const;

  // A method call answered within `timeout`; the reply, or null with error() set. Takes
  // the floating `arguments`.
  GVariant* call(const char* service, const char* path, const char* interface, const char* method,
                 GVariant* arguments, const char* replyType,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The D-Bus error name of the last failed call ("org.kde.KWin.ScreenShot2.Error..."); empty
  // when it failed without one.
  const std::string& errorName() const { return errorName_; }

  // Keeps the error of a failed call (and its remote name); clears `error`.
  void take(GError*& error);

 private:
  GDBusConnection* connection_ = nullptr;
  std::string error_;
  std::string errorName_;
};

}  // namespace lumo
