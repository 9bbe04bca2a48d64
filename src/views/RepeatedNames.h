#pragma once
// Telling apart records whose file names repeat (every folder's
// index.html). Every view labels such a record the same way: by its page
// title when it has one, otherwise by its folder.
#include <QSet>
#include <QString>

#include "project/CProject.h"

namespace corvell {

class SiteFile;
class WebDocument;

// The file names that more than one local record carries. Web addresses
// keep their whole address as their name, so they never repeat. Names
// compare exactly, as file names on the disk do.
class RepeatedNames {
public:
    RepeatedNames() = default;
    explicit RepeatedNames(const CProject::Records& records);

    bool contains(const QString& fileName) const { return m_names.contains(fileName); }
    bool empty() const { return m_names.isEmpty(); }

private:
    QSet<QString> m_names;
};

// The label of a record whose name repeats: the document's title when it
// has one; otherwise its folder as "products/" for a folder's default page
// (index.* or default.*) and "products/list.html" for any other file. The
// document may be null (a record not yet mapped).
QString distinctRecordLabel(const SiteFile& record, const WebDocument* document);

}  // namespace corvell
