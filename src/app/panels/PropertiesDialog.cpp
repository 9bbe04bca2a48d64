/*
 * Shows what the disk holds about one path. The constructor reads the metadata once and turns it
 * into label and value rows, with permissionText and timeText making the readable forms, so a
 * later change on disk does not show. If the path cannot be read, one message takes the place of
 * the details. valueOf finds a row's value again through the label's object name.
 */
#include "app/panels/PropertiesDialog.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace corvell {

// Tests the nine bits from owner to others in order, one letter or dash for each, so 0750 gives
// "rwxr-x---". Higher bits such as set-user-ID are ignored.
QString permissionText(unsigned mode) {
    static constexpr struct {
        unsigned bit;
        char letter;
    } kBits[] = {{S_IRUSR, 'r'}, {S_IWUSR, 'w'}, {S_IXUSR, 'x'}, {S_IRGRP, 'r'}, {S_IWGRP, 'w'},
                 {S_IXGRP, 'x'}, {S_IROTH, 'r'}, {S_IWOTH, 'w'}, {S_IXOTH, 'x'}};
    QString text;
    for (const auto& b : kBits) text += (mode & b.bit) ? QChar(b.letter) : QChar('-');
    return text;
}

namespace {

QString timeText(const QDateTime& when) {
    return when.isValid() ? QLocale().toString(when, QLocale::LongFormat) : QStringLiteral("-");
}

}  // namespace

PropertiesDialog::PropertiesDialog(const QString& path, const QString& type, QWidget* parent) : QDialog(parent) {
    const QFileInfo info(path);
    setWindowTitle(tr("%1 Properties").arg(info.fileName()));
    auto* form = new QFormLayout;
    const auto row = [&](const QString& label, const QString& value) {
        auto* shown = new QLabel(value);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // valueOf looks the value up by this name, which is the translated label, colon included.
        shown->setObjectName(label);
        form->addRow(label, shown);
    };
    row(tr("Name:"), info.fileName());
    row(tr("Location:"), info.absolutePath());
    row(tr("Type:"), type.isEmpty() ? tr("File") : type);
    struct stat st {};
    // lstat describes a link itself rather than its target, so a link whose target is gone still
    // gets its details.
    const bool known = ::lstat(info.absoluteFilePath().toLocal8Bit().constData(), &st) == 0;
    if (!known) {
        row(tr("Size:"), tr("The file cannot be found."));
    } else {
        const qint64 size = static_cast<qint64>(st.st_size);
        row(tr("Size:"), tr("%1 (%2 bytes)").arg(QLocale().formattedDataSize(size)).arg(QLocale().toString(size)));
        row(tr("Modified:"), timeText(info.lastModified()));
        row(tr("Accessed:"), timeText(info.lastRead()));
        row(tr("Status changed:"), timeText(info.metadataChangeTime()));
        // An id without an account name is shown as its number.
        row(tr("Owner:"), info.owner().isEmpty() ? QString::number(st.st_uid) : info.owner());
        row(tr("Group:"), info.group().isEmpty() ? QString::number(st.st_gid) : info.group());
        row(tr("Permissions:"),
            permissionText(st.st_mode & 0777) + (info.isSymLink() ? tr(" (symbolic link)") : QString()));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString PropertiesDialog::valueOf(const QString& label) const {
    const auto* shown = findChild<QLabel*>(label);
    return shown ? shown->text() : QString();
}

}  // namespace corvell
