#pragma once
// The results of a Find or Replace: the labelled find (and replace)
// display, one row per page found with its number of occurrences, and a
// preview of the selected page's occurrences in context (for a Replace, as
// each line reads now and after the replacement). It ends with "&Save in
// Pocket", Cancel or, for a Replace, "&Replace All..." once the user has
// confirmed; "&Edit File..." hands the selected page to the editor route
// and leaves the dialog open.
//
// GUI thread only. The preview reads the page afresh each time a row is
// chosen; nothing is written.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "find/FindRequest.h"
#include "find/PageFind.h"
#include "find/SiteFind.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvell {

namespace find_results_text {
inline constexpr const char* kFilenameColumn = "Filename";
inline constexpr const char* kCountColumn = "Number of occurrences";
}  // namespace find_results_text

class FindResultsDialog : public QDialog {
    Q_OBJECT
public:
    // What the dialog ended with.
    enum Choice : int { SaveInPocket = 1, Cancel = 2, ReplaceAll = 1052 };
    // How often the Edit File button looks for a chosen row, in ms.
    static constexpr int kEditFileTimerInterval = 500;

    // request is the search that found the hits; projectFolder is the
    // folder the rows' paths are shown relative to.
    FindResultsDialog(const FindRequest& request, std::vector<FindHit> hits, QString projectFolder,
                      QWidget* parent = nullptr);

    // Where "&Edit File..." sends a copy of the request naming the page.
    void setEditorRoute(std::function<void(const FindRequest&)> route) { m_editorRoute = std::move(route); }

    const std::vector<FindHit>& hits() const { return m_hits; }
    QTreeWidget* list() const { return m_list; }
    QTreeWidget* preview() const { return m_preview; }
    QLabel* summary() const { return m_summary; }
    QLabel* findDisplay() const { return m_findDisplay; }
    QLabel* replaceLabel() const { return m_replaceLabel; }
    QLabel* replaceDisplay() const { return m_replaceDisplay; }
    QPushButton* pocketButton() const { return m_pocket; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* replaceAllButton() const { return m_replaceAll; }
    QPushButton* editFileButton() const { return m_editFile; }
    QPushButton* helpButton() const { return m_help; }

    // Full path of a row: a path starting with "/" as it is, any other
    // joined to the project folder.
    QString pathOfRow(const QTreeWidgetItem* item) const;
    // Asks "Are you sure ...?" (Yes / No); Yes ends the dialog with ReplaceAll.
    void replaceAll();
    void editFile();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void fitColumns();
    void showPreview(QTreeWidgetItem* item);
    void lookForSelection();

    FindRequest m_request;
    PageFind m_find;
    std::vector<FindHit> m_hits;
    QString m_folder;
    std::function<void(const FindRequest&)> m_editorRoute;
    QTimer m_editFileTimer;

    QLabel* m_findDisplay = nullptr;
    QLabel* m_replaceLabel = nullptr;
    QLabel* m_replaceDisplay = nullptr;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_preview = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_pocket = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_replaceAll = nullptr;
    QPushButton* m_editFile = nullptr;
    QPushButton* m_help = nullptr;
};

}  // namespace corvell
