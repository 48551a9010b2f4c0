#include "app/island/PngFiles.hpp"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>

namespace lumo {

bool PngFiles::isSafeName(const QString& name) {
  return !name.isEmpty() && !name.contains('/') && !name.contains("..") && !name.contains(QChar(0));
}

bool PngFiles::write(const QImage& image, const QString& path) {
  if (image.isNull() || path.contains(QChar(0))) return false;
  QSaveFile file(path);
  // QSaveFile writes beside the target and renames over it on commit.
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!image.save(&file, "PNG")) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QImage PngFiles::backdrop(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor::fromRgbF(0.2, 0.32, 0.72));
  g.setColorAt(0.5, QColor::fromRgbF(0.55, 0.42, 0.62));
  g.setColorAt(1, QColor::fromRgbF(0.96, 0.7, 0.42));
  p.fillRect(image.rect(), g);
  return image;
}

}  // namespace lumo
