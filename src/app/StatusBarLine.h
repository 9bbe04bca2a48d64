#pragma once
// The status line in a window's status bar: a message label and, while work
// with a known size or a mapping runs, a bar ("StatusProgress") beside it.
#include "app/StatusLine.h"

class QLabel;
class QProgressBar;
class QStatusBar;

namespace corvell {

class StatusBarLine : public StatusLine {
public:
    // The label and the bar go into bar, which owns them.
    explicit StatusBarLine(QStatusBar* bar);

    // A message, the bar left as it is.
    void showText(const QString& text);
    // "Ready", unless a bar is up.
    void showDone();

    void showProgress(const QString& label, const QString& item, int value = -1, int maximum = -1) override;
    void showMappingProgress(const QString& text, int pages) override;
    void endProgress() override;

private:
    QLabel* m_message;
    QProgressBar* m_progress;
};

}  // namespace corvell
