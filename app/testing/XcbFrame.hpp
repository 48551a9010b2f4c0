#pragma once
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <memory>

namespace lumo::test {

// The window's frame as the X server has it, in root coordinates.
inline QRect xcbFrame(const QWidget& w) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(w.winId());
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
  if (!g) return {};
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> t(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, g->root, 0, 0), nullptr),
      &std::free);
  return t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
}

}  // namespace lumo::test
