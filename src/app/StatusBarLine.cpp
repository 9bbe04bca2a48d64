/*
 * Drives one label and one progress bar in the status bar. The bar's hidden state doubles as the
 * sign that no measured work is running, so a passing message can be cleared without wiping out a
 * progress text.
 */
#include "app/StatusBarLine.h"

#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QStatusBar>

namespace corvell {

StatusBarLine::StatusBarLine(QStatusBar* bar)
    : m_message(new QLabel(QObject::tr("Ready"), bar)), m_progress(new QProgressBar(bar)) {
    m_progress->setObjectName(QStringLiteral("StatusProgress"));
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    // The stretch of 1 gives the label the spare width.
    bar->addWidget(m_message, 1);
    bar->addWidget(m_progress);
}

void StatusBarLine::showText(const QString& text) { m_message->setText(text); }

void StatusBarLine::showDone() {
    // isHidden is true only after an explicit hide, so a running bar counts as up even while the
    // window itself is not visible.
    if (m_progress->isHidden()) m_message->setText(QObject::tr("Ready"));
}

void StatusBarLine::showProgress(const QString& label, const QString& item, int value, int maximum) {
    m_message->setText(label + item);
    // Without a positive maximum only the text changes; a bar already up stays.
    if (maximum > 0) {
        m_progress->setRange(0, maximum);
        m_progress->setValue(value);
        m_progress->setTextVisible(true);
        // Set each time because a mapping replaces the format; 30 of 120 reads 25%.
        m_progress->setFormat(QStringLiteral("%p%"));
        m_progress->show();
    }
}

void StatusBarLine::showMappingProgress(const QString& text, int pages) {
    m_message->setText(text);
    // The number of pages to come is not known while mapping: the bar
    // counts the pages mapped so far.
    m_progress->setRange(0, pages + 1);
    // One more than the count as maximum keeps the bar from filling up: 1 page shows half, 9 pages
    // nine tenths.
    m_progress->setValue(pages);
    m_progress->setFormat(pages == 1 ? QObject::tr("1 page") : QObject::tr("%1 pages").arg(pages));
    m_progress->setTextVisible(true);
    m_progress->show();
}

void StatusBarLine::endProgress() {
    m_progress->hide();
    m_message->setText(QObject::tr("Ready"));
}

}  // namespace corvell
