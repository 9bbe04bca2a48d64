#pragma once
// The real message boxes of the window answered as a person answers them:
// each box that comes up is read for kReadMs, longer than any progress
// dialog waits before it shows, and then the script's button is clicked.
// Whatever would keep the box from taking that click is noted as a fault:
// the box hidden or disabled, or another modal window up beside it that is
// not the box's own parent. Make one before the operation starts; it polls
// from the event loops the boxes run.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMetaType>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace corvell::test {

// One question as the reader expects it and the button they click.
struct Reading {
    QString text;  // how the question starts
    QString title;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
};

// Reads every message box that comes up for kReadMs, then clicks the
// script's button. Whatever keeps the box from taking that click is a
// fault: the box hidden or disabled, or another modal window above it.
class BoxReader : public QObject {
public:
    static constexpr int kReadMs = 5000;

    explicit BoxReader(QList<Reading> script) : m_script(std::move(script)) {
        connect(&m_poll, &QTimer::timeout, this, &BoxReader::poll);
        m_poll.start(100);
    }
    QStringList faults;
    int answered = 0;

private:
    static QMessageBox* shownBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }

    // Whether w is a window the box belongs to (its parent, that one's
    // parent, ...): the box stays above those. isAncestorOf() stops at the
    // box's own window, so the chain is walked here.
    static bool ownerOf(const QWidget* w, const QMessageBox* box) {
        for (const QWidget* p = box->parentWidget(); p; p = p->parentWidget())
            if (p == w) return true;
        return false;
    }

    // A visible modal window that is not the box nor one it belongs to.
    static QWidget* modalOver(QMessageBox* box) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == box || !w->isVisible() || w->windowModality() == Qt::NonModal) continue;
            if (!ownerOf(w, box)) return w;
        }
        return nullptr;
    }

    void poll() {
        QMessageBox* box = shownBox();
        if (box != m_seen) {
            m_seen = box;
            m_reading.start();
            return;
        }
        if (!box || m_reading.elapsed() < kReadMs) return;
        m_seen = nullptr;
        if (m_script.isEmpty()) {
            faults << "unexpected box: " + box->text();
            box->reject();
            return;
        }
        const Reading want = m_script.takeFirst();
        if (!box->text().startsWith(want.text)) faults << "asked \"" + box->text() + "\", not \"" + want.text + "\"";
        if (box->windowTitle() != want.title) faults << "titled \"" + box->windowTitle() + "\"";
        if (!box->isVisible() || !box->isEnabled()) faults << "the box is hidden or disabled: " + want.text;
        if (QApplication::activeModalWidget() != box) faults << "the box is not the modal window on top: " + want.text;
        if (QWidget* over = modalOver(box))
            faults << QStringLiteral("a %1 is up with the box: ").arg(over->metaObject()->className()) + want.text;
        QAbstractButton* button = box->button(want.button);
        if (!button) {
            faults << "no such button for " + want.text;
            box->reject();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        ++answered;
        // A click the box did not take leaves it up; the next poll sees it
        // again as a new question, which then fails the script.
    }

    QList<Reading> m_script;
    QTimer m_poll;
    QPointer<QMessageBox> m_seen;
    QElapsedTimer m_reading;
};

}  // namespace corvell::test

Q_DECLARE_METATYPE(corvell::test::Reading)
