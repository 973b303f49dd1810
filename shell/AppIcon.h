#pragma once
// The program's pictures, drawn rather than stored: the application icon (resource 128) and the
// splash picture (bitmap 1014, 214 x 149).

#include <QIcon>
#include <QPixmap>

QIcon ApplicationIcon();
QPixmap SplashPicture();
