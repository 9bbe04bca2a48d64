/*
 * Gathers in one pass the file names that different local records share, and builds the label that
 * tells such records apart.
 */
#include "views/RepeatedNames.h"

#include <QHash>

#include "project/SiteFile.h"
#include "views/WebViewTree.h"
#include "weblib/WebDocument.h"

namespace corvell {

RepeatedNames::RepeatedNames(const CProject::Records& records) {
    QHash<QString, const SiteFile*> firstWithName;
    firstWithName.reserve(static_cast<qsizetype>(records.size()));
    for (const auto& [key, record] : records) {
        if (!record || record->isWebAddress()) continue;
        const QString name = recordFileName(*record);
        const auto it = firstWithName.constFind(name);
        // The first record met under a name is kept for comparison, so a second key leading to
        // that same record is not a repeat.
        if (it == firstWithName.constEnd()) firstWithName.insert(name, record.get());
        else if (it.value() != record.get()) m_names.insert(name);
    }
}

QString distinctRecordLabel(const SiteFile& record, const WebDocument* document) {
    // simplified() empties a title made only of blanks, which then gives way to the folder label.
    QString label = document ? QString::fromStdString(document->getTitle()).simplified() : QString();
    if (!label.isEmpty()) return label;
    // A folder's default page stands for its folder; any other file is
    // named with its folder, so that siblings still read apart.
    const QString name = recordFileName(record);
    const bool folderPage = name.startsWith(QLatin1String("index."), Qt::CaseInsensitive) ||
                            name.startsWith(QLatin1String("default."), Qt::CaseInsensitive);
    // For a default page directly under "/" both parts are empty; WebViewNode::setDistinctLabel
    // then falls back to the file name.
    return recordFolderLabel(record) + (folderPage ? QString() : name);
}

}  // namespace corvell
