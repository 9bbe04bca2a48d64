#pragma once
// The Fix Broken Links dialog: the pages that link to the project's current
// record (a broken target), a field for the new target and "&Fix". Fixing
// rewrites the links in the chosen pages; the dialog closes with OK once
// every page is repaired (the project's current record is then cleared) and
// stays open otherwise.
#include <QDialog>
#include <functional>

#include "doctor/BrokenLinkFixer.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvell {

class CProject;
class UserPrompt;

class FixBrokenLinksDialog : public QDialog {
    Q_OBJECT
public:
    // remapAfterFix: remap once the links are rewritten (set when opened from
    // the views; the search's list remaps once when it closes instead).
    FixBrokenLinksDialog(CProject& project, UserPrompt& prompt, bool remapAfterFix = true, QWidget* parent = nullptr);

    QLabel* referencedByLabel() const { return m_referencedBy; }
    QListWidget* list() const { return m_list; }
    QLineEdit* targetEdit() const { return m_target; }
    QPushButton* fixButton() const { return m_fix; }
    BrokenLinkFixer& fixer() { return m_fixer; }
    // Called after every fix that was applied (the pages rewritten, the
    // pocket entry gone), whether or not the dialog then closes: the caller
    // keeps the change at once.
    void setAfterFix(std::function<void()> afterFix) { m_afterFix = std::move(afterFix); }
    // Where Browse starts: the folder the broken link points into while it
    // is there, else the folder of the page that holds the link (the first
    // chosen one in the list).
    QString browseStartFolder() const;

public slots:
    // Repairs the selected pages with the target field's text.
    void fix();

private slots:
    void browse();
    void updateFixButton();

private:
    void fillList();

    BrokenLinkFixer m_fixer;
    std::function<void()> m_afterFix;
    QLabel* m_referencedBy = nullptr;
    QListWidget* m_list = nullptr;
    QLineEdit* m_target = nullptr;
    QPushButton* m_fix = nullptr;
};

}  // namespace corvell
