#include "app/Icons.h"

#include <QDir>
#include <QHash>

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
    cache.insert(name, icon);
    return icon;
}

QStringList programIconNames() {
    static bool loaded = (loadIconResources(), true);
    (void)loaded;
    QStringList names;
    for (const QString& f : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}))
        names << f.chopped(4);
    return names;
}

}  // namespace corvell
