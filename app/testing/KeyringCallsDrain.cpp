// Linked into the test programs that launch delegates in-process: the delegate hands its
// keyring calls to a pool nothing waits for, and `lumo` leaves without running its exit
// handlers while one is in flight. A test program ends through them, so it waits for the
// calls instead: a key still being minted would otherwise meet OpenSSL torn down.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "app/AppDelegate.hpp"

namespace lumo::test {
namespace {

class KeyringCallsDrain : public ::testing::Environment {
  void TearDown() override {
    const QDeadlineTimer deadline(30000);
    while (AppDelegate::keyringBusy() && !deadline.hasExpired()) {
      if (QCoreApplication::instance()) QCoreApplication::processEvents();
      QThread::msleep(10);
    }
  }
};

[[maybe_unused]] ::testing::Environment* const drain =
    ::testing::AddGlobalTestEnvironment(new KeyringCallsDrain);

}  // namespace
}  // namespace lumo::test
