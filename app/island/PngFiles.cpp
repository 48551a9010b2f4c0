#include "app/island/PngFiles.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryFile>
#include <QWidget>
#include <cstdio>

namespace lumo {

QImage PngFiles::settledGrab(QWidget& surface) {
  surface.grab(QRect(0, 0, 1, 1));
  QCoreApplication::sendPostedEvents();
  return surface.grab().toImage();
}

bool PngFiles::isSafeName(const QString& name) {
  return !name.isEmpty() && !name.contains('/') && !name.contains("..") && !name.contains(QChar(0));
}

bool PngFiles::write(const QImage& image, const QString& path) {
  if (image.isNull() || path.isEmpty() || path.contains(QChar(0))) return false;
  // Not QSaveFile: it resolves a link at the name and writes through it. A temporary
  // beside the name renamed over it replaces the link itself. No fsync: an image lost to
  // a crash is simply rendered again.
  const QFileInfo target(path);
  QTemporaryFile temp(target.dir().filePath("." + target.fileName() + ".XXXXXX"));
  if (!temp.open() || !image.save(&temp, "PNG")) return false;
  temp.close();
  if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                  QFile::encodeName(path).constData()) != 0) {
    return false;
  }
  temp.setAutoRemove(false);
  return true;
}

QImage PngFiles::backdrop(QSize size, double dpr) {
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor::fromRgbF(0.2, 0.32, 0.72));
  g.setColorAt(0.5, QColor::fromRgbF(0.55, 0.42, 0.62));
  g.setColorAt(1, QColor::fromRgbF(0.96, 0.7, 0.42));
  p.fillRect(image.rect(), g);
  return image;
}

}  // namespace lumo
