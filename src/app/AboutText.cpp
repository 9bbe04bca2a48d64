/*
 * Builds the text of the About box and shows it. aboutText reads the RTF file from the application
 * directory as raw bytes and passes them to plainTextOfRtf, which walks them once, tracking group
 * depth, and returns what is readable. A missing file gives the caller's fallback, and a failed
 * open or read gives the system's reason as the text, so the box has something to show in each
 * case.
 */
#include "app/AboutText.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "support/Version.h"

namespace corvell {

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
QString plainTextOfRtf(const QByteArray& rtf) {
    // The two kinds of input are decoded differently: bytes without the RTF signature are taken as
    // UTF-8, the others as Latin-1 at the end.
    if (!rtf.startsWith("{\\rtf")) return QString::fromUtf8(rtf);
    QByteArray out;
    int depth = 0;
    int skipFrom = -1;  // the depth of a group being skipped, or -1
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            // "{\*..." and the tables that carry no text are skipped whole.
            const QByteArray ahead = rtf.mid(i + 1, 12);
            // Skipping starts only when no outer group is being skipped; a nested match would
            // overwrite skipFrom and end the skip too early. In "{\rtf1 a{\fonttbl x}b}" the inner
            // group sets skipFrom to 2, its "}" clears it, and "ab" is left.
            if (skipFrom < 0 &&
                (ahead.startsWith("\\*") || ahead.startsWith("\\fonttbl") || ahead.startsWith("\\colortbl") ||
                 ahead.startsWith("\\stylesheet") || ahead.startsWith("\\info")))
                skipFrom = depth;
            continue;
        }
        if (c == '}') {
            if (skipFrom == depth) skipFrom = -1;
            --depth;
            continue;
        }
        if (c == '\\') {
            const char next = i + 1 < rtf.size() ? rtf[i + 1] : '\0';
            if (next == '\\' || next == '{' || next == '}') {
                if (skipFrom < 0) out += next;
                ++i;
                continue;
            }
            if (next == '\'' && i + 3 < rtf.size()) {
                bool ok = false;
                const int code = rtf.mid(i + 2, 2).toInt(&ok, 16);
                // The two hex digits are one byte of the text: "\'e9" adds the byte 0xE9.
                if (ok && skipFrom < 0) out += static_cast<char>(code);
                i += 3;
                continue;
            }
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            while (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) ++j;
            // One space after a control word only ends it and is not text, so "\tab x" gives a tab
            // and then "x".
            if (j < rtf.size() && rtf[j] == ' ') ++j;
            if (skipFrom < 0 && (word == "par" || word == "line")) out += '\n';
            if (skipFrom < 0 && word == "tab") out += '\t';
            // The loop's own increment then moves to the first character after the control word.
            i = j - 1;
            continue;
        }
        // Line breaks in the file only wrap the source; "\par" and "\line" make the visible ones.
        if (c == '\r' || c == '\n') continue;
        if (skipFrom < 0) out += c;
    }
    // Old RTF is in the Windows Latin-1 code page.
    return QString::fromLatin1(out).trimmed();
}

QString aboutText(const QString& applicationDirectory, const QString& fallback) {
    const QString path = applicationDirectory + QStringLiteral("/aboutData.rtf");
    if (applicationDirectory.isEmpty() || !QFileInfo::exists(path)) return fallback;
    const auto systemError = [] {
        return QStringLiteral("System Error : %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemError();
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is made before the close, which may change errno.
            QString error = systemError();
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return plainTextOfRtf(bytes);
}

QString programText() {
    return QObject::tr("Corvell %1\nA site manager for web authors.").arg(QString::fromLatin1(kVersion));
}

void showAboutBox(QWidget* parent, const QString& applicationDirectory) {
    QMessageBox::about(parent, QObject::tr("About Tessaline Corvell"), aboutText(applicationDirectory, programText()));
}

}  // namespace corvell
