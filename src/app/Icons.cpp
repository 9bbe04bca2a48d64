/*
 * Looks up the SVG icons compiled into the program's resources, lists their names and paints the
 * start-up picture with one of them. Both lookup functions register the resources on their first
 * call, so callers need no set-up beyond a running GUI application.
 */
#include "app/Icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QPainter>

// Stays outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void loadIconResources() { Q_INIT_RESOURCE(icons); }

namespace corvell {

QIcon programIcon(const QString& name) {
    static bool loaded = (loadIconResources(), true);
    (void)loaded;
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    QIcon icon(QFile::exists(path) ? path : QStringLiteral(":/icons/generic.svg"));
    // Stored under the requested name even if the generic icon was used, so an unknown name is
    // checked against the resources only once.
    cache.insert(name, icon);
    return icon;
}

QStringList programIconNames() {
    static bool loaded = (loadIconResources(), true);
    (void)loaded;
    QStringList names;
    // Drops the four characters of ".svg": "html.svg" becomes "html", the form programIcon takes.
    for (const QString& f : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")})) names << f.chopped(4);
    return names;
}

QPixmap splashPixmap() {
    QPixmap pm(360, 150);
    pm.fill(QColor(0x1f, 0x3a, 0x5f));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The 64-pixel icon is centred in the height of 150: (150 - 64) / 2 = 43.
    p.drawPixmap(24, 43, programIcon(QStringLiteral("html")).pixmap(64, 64));
    QFont title = p.font();
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(104, 30, 240, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvell"));
    QFont sub = p.font();
    sub.setPixelSize(14);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRect(106, 80, 240, 40), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Site manager for web authors\nVersion %1").arg(QCoreApplication::applicationVersion()));
    return pm;
}

}  // namespace corvell
