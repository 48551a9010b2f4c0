// glib's headers before Qt's: Qt's `signals` macro would break a glib field of that name.
#include <gio/gio.h>

#include "app/platform/kde/test/PortalKeyboard.hpp"

#include <unistd.h>

#include <QTest>
#include <chrono>

#include "app/platform/kde/test/KdeSession.hpp"

namespace lumo::test {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemote = "org.freedesktop.portal.RemoteDesktop";

struct Answer {
  bool got = false;
  guint32 response = 2;
  GVariant* results = nullptr;
};

// Keeps the first Response only: a second would overwrite `results` and lose the reference it
// holds. The "@a{sv}" format hands out a new reference, which ask() releases or passes on.
void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  if (answer->got) return;
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &answer->results);
  answer->got = true;
}

// Ends `more`, or a builder of its own when there is none, after adding the request's token. A
// builder given here is used up and must be initialised again before another call. The result is
// floating, so the g_variant_new() it is put into takes it over.
GVariant* options(const std::string& token, GVariantBuilder* more = nullptr) {
  GVariantBuilder* b = more;
  GVariantBuilder own;
  if (!b) {
    g_variant_builder_init(&own, G_VARIANT_TYPE_VARDICT);
    b = &own;
  }
  g_variant_builder_add(b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  return g_variant_builder_end(b);
}

}  // namespace

// The deadline is looked at only after a failed attempt, so a connected bus gets at least one try
// even with 0 milliseconds, and an attempt under way is never cut short.
PortalKeyboard::PortalKeyboard(int milliseconds) : bus_(KdeSession::bus()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (bus_.isConnected() && !connect() && std::chrono::steady_clock::now() < deadline)
    QTest::qWait(1000);
}

// `session_` is set only once connect() got through Start; the short limit keeps a stalled portal
// from holding up the test's end.
PortalKeyboard::~PortalKeyboard() {
  if (session_.empty()) return;
  GVariant* closed = bus_.call(kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close",
                               nullptr, nullptr, std::chrono::seconds(5));
  if (closed) g_variant_unref(closed);
}

// The counter makes each token new, so a retry never listens on an earlier request's path. In
// process 4242 the first connect() uses lumo_test_4242_1 for the session and _2, _3 and _4 for its
// three requests.
std::string PortalKeyboard::token() {
  return "lumo_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial_);
}

// `token` must be the one placed in `arguments` by options(), since the path listened on is built
// from it. Returns the results, which the caller must unref, or null with `error_` set.
// `milliseconds` limits the call and then the wait for the answer, each on its own.
GVariant* PortalKeyboard::ask(const char* method, GVariant* arguments, const std::string& token,
                              int milliseconds) {
  // The portal names the request after the caller: ":1.42" becomes "1_42" in the path.
  std::string sender = bus_.uniqueName().substr(1);
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string request = std::string(kPath) + "/request/" + sender + "/" + token;
  Answer answer;
  // Subscribed before the call, as the answer may come before the call's own reply is handled and
  // would otherwise be missed.
  const guint id = g_dbus_connection_signal_subscribe(
      bus_.connection(), nullptr, "org.freedesktop.portal.Request", "Response", request.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &answer, nullptr);
  GError* raw = nullptr;
  GVariant* sent = g_dbus_connection_call_sync(bus_.connection(), kPortal, kPath, kRemote, method,
                                               arguments, G_VARIANT_TYPE("(o)"),
                                               G_DBUS_CALL_FLAGS_NONE, milliseconds, nullptr, &raw);
  if (raw) {
    error_ = std::string(method) + ": " + raw->message;
    g_error_free(raw);
  }
  if (sent) {
    g_variant_unref(sent);
    (void)QTest::qWaitFor(
        [&] {
          // The signal is delivered through glib's default context, so it is emptied here without
          // blocking, whichever event loop Qt runs on.
          while (g_main_context_iteration(nullptr, FALSE)) {
          }
          return answer.got;
        },
        milliseconds);
    if (!answer.got) error_ = std::string(method) + ": no answer";
  }
  // `answer` lives on this stack frame, so the subscription must end before the function returns.
  g_dbus_connection_signal_unsubscribe(bus_.connection(), id);
  if (answer.got && answer.response != 0) {
    error_ = std::string(method) + ": answered " + std::to_string(answer.response);
    g_variant_unref(answer.results);
    return nullptr;
  }
  return answer.results;
}

// CreateSession, SelectDevices and Start go in this order, each needing the one before to be
// answered with 0. `session_` is stored last, so key() sends nothing on a half-made session.
bool PortalKeyboard::connect() {
  GVariantBuilder create;
  g_variant_builder_init(&create, G_VARIANT_TYPE_VARDICT);
  const std::string sessionToken = token();
  g_variant_builder_add(&create, "{sv}", "session_handle_token",
                        g_variant_new_string(sessionToken.c_str()));
  std::string step = token();
  GVariant* created =
      ask("CreateSession", g_variant_new("(@a{sv})", options(step, &create)), step, 30000);
  if (!created) return false;
  const gchar* handle = nullptr;
  std::string session;
  // "&s" borrows the text from `created`, so it is copied before the unref.
  if (g_variant_lookup(created, "session_handle", "&s", &handle)) session = handle;
  g_variant_unref(created);
  if (session.empty()) {
    error_ = "CreateSession: no session handle";
    return false;
  }
  GVariantBuilder devices;
  g_variant_builder_init(&devices, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&devices, "{sv}", "types", g_variant_new_uint32(1));  // keyboard
  step = token();
  GVariant* selected =
      ask("SelectDevices", g_variant_new("(o@a{sv})", session.c_str(), options(step, &devices)),
          step, 30000);
  if (!selected) return false;
  g_variant_unref(selected);
  step = token();
  GVariant* started =
      ask("Start", g_variant_new("(os@a{sv})", session.c_str(), "", options(step)), step, 30000);
  if (!started) return false;
  g_variant_unref(started);
  session_ = session;
  return true;
}

// Sends one half of a key press; a key sent down stays down until the same keysym is sent with
// `down` false.
bool PortalKeyboard::key(unsigned keysym, bool down) {
  if (session_.empty()) return false;
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
  GVariant* done = bus_.call(
      kPortal, kPath, kRemote, "NotifyKeyboardKeysym",
      g_variant_new("(oa{sv}iu)", session_.c_str(), &none, int(keysym), guint32(down ? 1 : 0)),
      nullptr);
  if (!done) error_ = "NotifyKeyboardKeysym: " + bus_.error();
  if (done) g_variant_unref(done);
  return done != nullptr;
}

bool PortalKeyboard::type(const std::string& text, int delayMs) {
  for (const unsigned char c : text) {
    // Printable ASCII codes equal their keysyms ('a' is 0x61 in both), so the byte is passed as it
    // is. Anything else, such as a newline or a UTF-8 byte, stops the typing with what came before
    // already sent.
    if (c < 0x20 || c > 0x7e || !tap(c)) return false;
    QTest::qWait(delayMs);
  }
  return true;
}

}  // namespace lumo::test
