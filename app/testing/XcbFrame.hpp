#pragma once
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <cstdint>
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

// Whether the window manager framed the window: it holds _NET_FRAME_EXTENTS with a title
// bar, as a managed, decorated window does on openbox.
inline bool decorated(const QWidget& w) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  static constexpr char kName[] = "_NET_FRAME_EXTENTS";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr),
      &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> extents(
      xcb_get_property_reply(c,
                             xcb_get_property(c, 0, static_cast<xcb_window_t>(w.winId()),
                                              atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                             nullptr),
      &std::free);
  if (!extents || xcb_get_property_value_length(extents.get()) < 16) return false;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
  return values[2] > 0;  // left, right, top, bottom: the title bar is on top
}

}  // namespace lumo::test
