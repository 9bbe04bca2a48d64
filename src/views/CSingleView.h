#pragma once
// The Single File View: one document in the middle, the documents that link
// to it in a column on the left and the documents it links to on the right,
// joined by lines. A click on a side entry makes it the centre, so the user
// walks the site a page at a time; it follows the current document the other
// views announce. GUI thread only.
#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/ViewNotifier.h"
#include "views/CHyperviewView.h"
#include "views/NodePainter.h"
#include "views/RepeatedNames.h"

class QMenu;

namespace corvell {

class CProject;
class IniFile;
class SiteFile;

// Where the entries go in a client area of width by height (the view's
// layout rules; a pure computation, so that it can be checked alone).
struct SingleViewLayout {
    int unit = 0;       // column unit u: incoming column at u, centre at 2u, outgoing at 3u
    int connector = 0;  // L = u / 2
    int height = 0;     // the drawing's height D
    int centreY = 0;
    std::vector<int> incomingY;
    std::vector<int> outgoingY;
};
// fontHeight is the font's character height in pixels (13 gives the
// minimum row step 45 with 24-pixel icons).
SingleViewLayout layOutSingleView(int width, int height, int incoming, int outgoing, int fontHeight);

class CSingleView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Entry {
        SiteFile* record = nullptr;
        std::string fragment;  // of an outgoing link, shown after "#"
        QString distinct;      // title or folder when the file name repeats in the project, else empty
        QRect icon;            // the hit rectangle, in drawing coordinates
    };

    // profile may be null and must outlive the view; hooks as the Web View's.
    explicit CSingleView(IniFile* profile, WebViewHooks hooks = {}, QWidget* parent = nullptr);
    ~CSingleView() override;

    void onUpdate(ViewHint hint, const HintArgument& argument = {});
    // Makes record the centre (the home page when null), with both columns.
    void centreOn(SiteFile* record);
    std::unique_ptr<QMenu> contextMenu(QPoint viewportPoint);

    SiteFile* centre() const { return m_centre.record; }
    const Entry& centreEntry() const { return m_centre; }
    const std::vector<Entry>& incoming() const { return m_incoming; }
    const std::vector<Entry>& outgoing() const { return m_outgoing; }
    // The label an entry shows now (file name, with "#fragment" for an
    // outgoing link, or the title).
    QString labelOf(const Entry& entry) const;
    // What the drawing uses: black lines and the kept label colour, each
    // where it reads on the background, else the palette's text colour.
    QColor lineColour() const;
    QColor shownTextColour() const;
    bool displayFilenames() const { return m_displayFilenames; }
    bool showDuplicates() const { return m_showDuplicates; }
    bool fullView() const { return m_fullView; }
    // The entry whose icon holds a viewport point, if any.
    const Entry* entryAt(QPoint viewportPoint) const;
    const SingleViewLayout& layout() const { return m_layout; }
    // Files dropped on an entry: links to them are to be made in its page.
    void setDropFiles(std::function<void(SiteFile* page, const std::vector<std::string>& files)> drop) {
        m_dropFiles = std::move(drop);
    }
    // Whether files may be dropped on the entry at a viewport point: a page
    // (or a Word or PowerPoint document) that is not broken.
    const Entry* dropTargetAt(QPoint viewportPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    CProject* project() const;
    void fill(std::vector<Entry>& column, bool outgoingColumn);
    void relayout();
    void updateScrollBars();
    QPoint toDrawing(QPoint viewportPoint) const;
    void saveFlags();
    // The project's repeated file names, worked out again when the link map changed.
    const RepeatedNames& repeatedNames(const CProject& project);
    void nameEntry(Entry& entry, const RepeatedNames& repeated) const;

    IniFile* m_profile;
    WebViewHooks m_hooks;
    std::function<void(SiteFile*, const std::vector<std::string>&)> m_dropFiles;
    NodePainter m_painter;
    std::vector<std::string> m_minimalTypes;
    Entry m_centre;
    std::string m_centreURL;  // kept across a remap
    RepeatedNames m_repeated;
    const CProject* m_repeatedOf = nullptr;
    std::uint64_t m_repeatedStamp = 0;
    std::vector<Entry> m_incoming;
    std::vector<Entry> m_outgoing;
    SingleViewLayout m_layout;
    SiteFile* m_pending = nullptr;  // centre on it at the next draw
    bool m_centreScrollPending = false;
    const Entry* m_hover = nullptr;
    QPoint m_pressAt;
    const Entry* m_pressed = nullptr;
    bool m_displayFilenames = true;
    bool m_showDuplicates = true;
    bool m_fullView = true;
};

}  // namespace corvell
