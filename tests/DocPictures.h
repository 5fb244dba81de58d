#pragma once

#include <QDir>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <string>

namespace quiza_test {

// The folder the guides' pictures go to (QUIZA_DOC_PICTURES), empty when it is not set: the
// tests that show the windows of the guides save them there, so that the pictures stay true when
// the windows change.
inline QString DocPicturesFolder() {
  const char* Folder = std::getenv("QUIZA_DOC_PICTURES");
  return Folder == nullptr ? QString() : QString::fromLocal8Bit(Folder);
}

// The picture as a file of the guides keeps it small: with a palette when it has at most 256
// colours (a window usually has), which loses nothing, and at the highest compression.
inline bool SaveSmallPng(const QImage& Picture, const QString& File) {
  const QImage Opaque = Picture.convertToFormat(QImage::Format_RGB32);
  QList<QRgb> Colours;
  QSet<QRgb> Seen;
  for (int Y = 0; Y < Opaque.height() && Colours.size() <= 256; ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(Opaque.constScanLine(Y));
    for (int X = 0; X < Opaque.width() && Colours.size() <= 256; ++X) {
      if (!Seen.contains(Line[X])) {
        Seen.insert(Line[X]);
        Colours.append(Line[X]);
      }
    }
  }
  const QImage Stored = Colours.size() <= 256
                            ? Opaque.convertToFormat(QImage::Format_Indexed8, Colours,
                                                     Qt::ThresholdDither | Qt::AvoidDither)
                            : Opaque;
  return Stored.save(File, "PNG", 0);
}

// A widget as it draws itself now, saved as <Name>.png into the guides' folder when one is set.
// Returns the picture, to be looked at by the test either way.
inline QImage SaveDocPicture(QWidget* Widget, const std::string& Name) {
  const QImage Picture = Widget->grab().toImage();
  const QString Folder = DocPicturesFolder();
  if (!Folder.isEmpty() && !Picture.isNull()) {
    QDir().mkpath(Folder);
    SaveSmallPng(Picture, Folder + "/" + QString::fromStdString(Name) + ".png");
  }
  return Picture;
}

// True when the picture shows more than one colour: a window that drew nothing is blank.
inline bool ShowsSomething(const QImage& Picture) {
  if (Picture.isNull()) {
    return false;
  }
  const QRgb First = Picture.pixel(0, 0);
  for (int Y = 0; Y < Picture.height(); Y += 7) {
    for (int X = 0; X < Picture.width(); X += 7) {
      if (Picture.pixel(X, Y) != First) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace quiza_test
