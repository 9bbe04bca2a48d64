#pragma once
// The text of the About box: the file "aboutData.rtf" in the application
// directory when there is one, shown as plain text (the rich-text control
// words taken out); "System Error : REASON" when it is there but cannot be
// read; the program's own short text when there is none.
#include <QString>

class QWidget;

namespace corvell {

QString aboutText(const QString& applicationDirectory, const QString& fallback);

// The program's own short text: its name and the version it was built as.
QString programText();
// The About box over parent: the text above, with programText() as fallback.
void showAboutBox(QWidget* parent, const QString& applicationDirectory);

// The readable text of a rich-text (RTF) document: groups of destinations
// such as font and colour tables are skipped, paragraph marks become line
// breaks, escaped characters are kept. Text that is not RTF comes back as is.
QString plainTextOfRtf(const QByteArray& rtf);

}  // namespace corvell
