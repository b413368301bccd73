#pragma once
// Pictures of the plug-in by resource number. They are compiled in with the Qt resource
// system under :/zupemail/; a missing resource gives a null picture, never a crash.

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <vector>

QPixmap LoadBitmap(int id);
// The same picture as an image, which needs no running application.
QImage LoadBitmapImage(int id);
QIcon LoadIcon(int id);
// The hand cursor resource maps to the desktop theme's pointing hand, which users know.
QCursor LoadCursor(int id);
// An animation resource is a horizontal strip of square frames.
std::vector<QPixmap> LoadAnimationFrames(int id);
