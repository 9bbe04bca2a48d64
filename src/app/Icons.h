#pragma once
// The program's own icons: display kinds of files (html, image, text,
// archive, audio, video, css, generic, each with a "-broken" variant; ftp,
// mailto, news, http), folders (closed_folder, open_folder) and the marks
// orphan and sitefile. Drawn as SVG, so they are sharp at 16 and 24 pixels.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace corvell {

// The icon of that name; the generic file icon for an unknown name.
QIcon programIcon(const QString& name);
QStringList programIconNames();
// The start-up splash picture.
QPixmap splashPixmap();

}  // namespace corvell
