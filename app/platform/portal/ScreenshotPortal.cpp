#include "app/platform/portal/ScreenshotPortal.hpp"

// glib's headers before Qt's: Qt's `signals` macro would break a glib field of that name.
#include "app/platform/portal/PortalRequest.hpp"
#include "app/platform/portal/ShellWatch.hpp"

#include <unistd.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

constexpr const char* kStore = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* kStorePath = "/org/freedesktop/impl/portal/PermissionStore";

// A shot the portal wrote for a request given up: deleted as it comes, never kept.
void deleteLateShot(const PortalResponse& late) {
  const auto uri = late.string("uri");
  if (!uri) return;
  std::unique_ptr<gchar, GFreeDeleter> path(g_filename_from_uri(uri->c_str(), nullptr, nullptr));
  if (path) ::unlink(path.get());
}

}  // namespace

ScreenshotPortal::ScreenshotPortal(std::string busAddress) : busAddress_(std::move(busAddress)) {}

ScreenshotPortal::Permission ScreenshotPortal::permission() {
  error_.clear();
  const BusPtr bus = PortalRequest::openBus(busAddress_, error_);
  if (!bus) return Permission::unreachable;
  GError* raw = nullptr;
  // Applications outside a sandbox are stored under the empty application id.
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), kStore, kStorePath, kStore, "Lookup",
      g_variant_new("(ss)", "screenshot", "screenshot"), G_VARIANT_TYPE("(a{sas}v)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw));
  if (!reply) {
    const bool missing = raw && g_dbus_error_is_remote_error(raw) &&
                         std::string(g_dbus_error_get_remote_error(raw)).ends_with("NotFound");
    if (raw) {
      error_ = raw->message;
      g_error_free(raw);
    }
    return missing ? Permission::notYet : Permission::unreachable;
  }
  const VariantPtr table(g_variant_get_child_value(reply.get(), 0));
  const gchar** answer = nullptr;
  if (!g_variant_lookup(table.get(), "", "^a&s", &answer)) return Permission::notYet;
  const std::string first = answer && answer[0] ? answer[0] : "";
  g_free(answer);
  if (first == "yes") return Permission::granted;
  if (first == "no") return Permission::denied;
  return Permission::notYet;
}

std::optional<GrayImage> ScreenshotPortal::capture(const std::optional<ScreenRect>& crop,
                                                   std::chrono::milliseconds wait,
                                                   std::chrono::milliseconds answerWait,
                                                   const std::function<void()>& taken,
                                                   const std::function<bool()>& giveUp) {
  // The desktop's dialog stays up until the operator answers it, and a request given up
  // early leaves a dialog whose Allow stores nothing: while the permission is not given,
  // the request is kept for a person's time to answer, not a shot's. Past that the request
  // is closed, which takes its dialog down, and the caller may ask again.
  const bool asking = permission() == Permission::notYet;
  error_.clear();
  outcome_ = Outcome::failed;
  const BusPtr bus = PortalRequest::openBus(busAddress_, error_);
  if (!bus) return std::nullopt;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // Not interactive: no area picker, only the one-time permission dialog.
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  const auto response =
      PortalRequest::call(bus.get(), "org.freedesktop.portal.Screenshot", "Screenshot",
                          g_variant_new("(sa{sv})", "", &options), asking ? answerWait : wait,
                          taken, deleteLateShot, giveUp);
  if (!response.ok()) {
    using Status = PortalResponse::Status;
    // A portal that failed the call or ended the request unanswered may answer the next one.
    outcome_ = response.status == Status::cancelled  ? Outcome::refused
               : response.givenUp                    ? Outcome::givenUp
               : response.status == Status::timedOut ? Outcome::timedOut
                                                     : Outcome::noAnswer;
    error_ = !response.error.empty()                ? response.error
             : response.status == Status::cancelled ? "screenshot refused"
             : response.status == Status::ended     ? "the desktop ended the screenshot request"
                                                    : "screenshot failed";
    return std::nullopt;
  }
  const auto uri = response.string("uri");
  if (!uri) {
    error_ = "the portal named no file";
    return std::nullopt;
  }
  std::unique_ptr<gchar, GFreeDeleter> path(g_filename_from_uri(uri->c_str(), nullptr, nullptr));
  if (!path) {
    error_ = "the portal named no local file: " + *uri;
    return std::nullopt;
  }
  auto image = takeFile(path.get(), crop);
  if (!image) error_ = "the screenshot did not decode";
  outcome_ = Outcome::shot;
  return image;
}

PermissionAsking& ScreenshotPortal::asking() {
  static PermissionAsking shared;
  return shared;
}

std::optional<GrayImage> ScreenshotPortal::shot(std::chrono::milliseconds wait,
                                                PermissionAsking& asking) {
  const auto given = permission();
  if (given == Permission::granted) return capture(std::nullopt, wait);
  if (given != Permission::notYet) return std::nullopt;
  if (!asking.begin(PermissionAsking::Clock::now())) return std::nullopt;
  // The shell shows the dialog. Stopped while the request was out, it may put the dialog up
  // late with its answer lost (GNOME 43: its Allow stores nothing and the request waits on):
  // such a request is given up a person's time after the shell answers again.
  std::optional<ShellWatch> shell;
  if (PortalRequest::desktopBackend() == "org.freedesktop.impl.portal.desktop.gnome")
    shell.emplace(busAddress_);
  const auto giveUp = [&] {
    if (!shell) return false;
    if (shell->stalled()) asking.stalled();
    const auto back = shell->sinceBack();
    return back && *back >= asking.bounds().afterStall;
  };
  // A desktop stalled at the request has not taken it up: no dialog is said to be up
  // until it has.
  auto image = capture(
      std::nullopt, wait, asking.bounds().answerWait, [&] { asking.shown(); }, giveUp);
  using Answer = PermissionAsking::Answer;
  Answer answer = Answer::noAnswer;
  if (outcome_ == Outcome::shot) {
    answer = Answer::allowed;
  } else if (outcome_ == Outcome::givenUp) {
    answer = Answer::stalled;
  } else if (outcome_ == Outcome::timedOut) {
    answer = Answer::unanswered;
  } else if (outcome_ == Outcome::refused) {
    // Deny is kept by the desktop; a dialog closed otherwise leaves nothing stored.
    answer = permission() == Permission::denied ? Answer::refused : Answer::closed;
  }
  asking.ended(answer, PermissionAsking::Clock::now());
  return image;
}

std::optional<GrayImage> ScreenshotPortal::takeFile(const std::string& path,
                                                    const std::optional<ScreenRect>& crop) {
  QImage shot(QString::fromStdString(path));
  // Gone before anything else can fail: a shot of the screen never stays on disk.
  ::unlink(path.c_str());
  if (shot.isNull()) return std::nullopt;
  if (crop) {
    // A cut that misses the screen holds nothing of what it was meant for: never the
    // whole screen instead.
    const QRect inside =
        QRect(crop->x, crop->y, crop->width, crop->height).intersected(shot.rect());
    if (inside.width() < 2 || inside.height() < 2) return std::nullopt;
    shot = shot.copy(inside);
  }
  // The luma the other captures use, so recognition sees the same grays everywhere.
  shot = shot.convertToFormat(QImage::Format_RGB32);
  GrayImage gray;
  gray.width = shot.width();
  gray.height = shot.height();
  gray.pixels.resize(std::size_t(gray.width) * gray.height);
  for (int y = 0; y < gray.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < gray.width; ++x)
      gray.pixels[std::size_t(y) * gray.width + x] = static_cast<std::uint8_t>(
          (299 * qRed(row[x]) + 587 * qGreen(row[x]) + 114 * qBlue(row[x]) + 500) / 1000);
  }
  return gray;
}

}  // namespace lumo
