#pragma once
// A file's properties, as the desktop's own sheet would show them: where it
// is, its size, its type, when it was changed, read and last had its status
// changed, its owner and group, and who may read, write or run it. Read
// from the disk when the dialog opens; nothing is changed.
#include <QDialog>
#include <QString>

namespace corvell {

class PropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // path: an absolute local path; type: the type the project gives the file.
    PropertiesDialog(const QString& path, const QString& type, QWidget* parent = nullptr);

    // The value shown beside a label ("Size:", "Permissions:"...), for tests.
    QString valueOf(const QString& label) const;
};

// "rw-r--r--" for the permission bits of mode.
QString permissionText(unsigned mode);

}  // namespace corvell
