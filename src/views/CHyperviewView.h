#pragma once
// The Web View: the project's link map as a hyperbolic tree with the home
// page in the middle. Builds the tree from the project's records and link
// map, colours and labels the nodes, shares the selection with the other
// views, draws the legend and keeps its display options in the profile.
// GUI thread only.
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/ViewNotifier.h"
#include "views/LinkViewHooks.h"
#include "views/NodePainter.h"
#include "views/WebViewTree.h"
#include "views/hyperbolic/Mobius.h"

class QMenu;

namespace corvell {

class CProject;
class IniFile;
class SiteFile;

struct WebViewHooks : LinkViewHooks {
    // The legend switch changed in this view; the program records it.
    std::function<void(bool shown)> legendChanged;
};

// Command ids of the context menu.
namespace webview_command {
inline constexpr int kEditFile = 32821;
inline constexpr int kViewInBrowser = 32822;
inline constexpr int kProperties = 32823;
inline constexpr int kFont = 32824;
inline constexpr int kShowAllLinks = 32832;
inline constexpr int kRightAlign = 32833;
inline constexpr int kShowFilenames = 32835;
inline constexpr int kFixBrokenLink = 32836;
inline constexpr int kLongText = 32843;
inline constexpr int kLegend = 32873;
inline constexpr int kFullView = 32885;
inline constexpr int kCentreHomePage = 32887;
}  // namespace webview_command

class CHyperviewView : public QWidget {
    Q_OBJECT
public:
    // Reads its flags (and later writes them) from profile, which may be null
    // and must outlive the view.
    explicit CHyperviewView(IniFile* profile, WebViewHooks hooks = {}, QWidget* parent = nullptr);
    ~CHyperviewView() override;

    // An update from the project (hint numbers of project/ViewNotifier.h).
    void onUpdate(ViewHint hint, const HintArgument& argument = {});
    // A command of the context menu (webview_command ids).
    void onCommand(int id);
    // The context menu for the node at a client point, ready to show.
    std::unique_ptr<QMenu> contextMenu(QPoint point);

    WebViewTree* tree() const { return m_tree.get(); }
    NodePainter& painter() { return m_painter; }
    bool rightAlign() const { return m_rightAlign; }
    bool longText() const { return m_longText; }
    bool displayFilenames() const { return m_displayFilenames; }
    bool showLegend() const { return m_showLegend; }
    bool fullView() const { return m_fullView; }
    bool smoothScroll() const { return m_smoothScroll; }
    // The Options dialog changed "smooth-scroll".
    void setSmoothScroll(bool on) { m_smoothScroll = on; }
    // Position of the home page's node kept for a remap.
    QPoint savedRootPosition() const { return m_savedRoot; }
    // The record key of the node the view is centred on (its focus), and
    // that node's place and turn in the disk: kept across every rebuild.
    std::string focusKey() const;
    std::optional<Mobius> focusFrame() const;

    // The node the keyboard and the wheel move from: the one last brought
    // to the centre, or the one nearest the centre after a drag.
    WebViewNode* focusNode() const;
    // Brings the home page to the centre (animated with Smooth Scroll on).
    void centreHomePage();

    // The legend's size; the tree's drawing area leaves its rows free.
    static constexpr int kLegendWidth = 360;
    static constexpr int kLegendHeight = 21;
    // Draws the legend in the bottom right corner of client, its labels in
    // textColour.
    static void drawLegend(QPainter& painter, const QRect& client, const QColor& textColour);
    // The legend's label colour: the palette's text where it reads on the
    // view's background.
    QColor legendTextColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Arrow keys move the focus to the neighbouring node that lies that way
    // on screen, Home to the home page, Enter opens the focus's page.
    void keyPressEvent(QKeyEvent* event) override;
    // The wheel turned away from the user moves the focus to its parent,
    // towards the user to the focus's child that lies nearest the pointer.
    void wheelEvent(QWheelEvent* event) override;
    // Files dragged over a page of the project (not broken, not outside the
    // project folder) light its node up as the drop target.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool hasNodes() const { return m_tree && m_tree->nodeCount() > 0; }
    // The node under a point that takes dropped files, or null.
    WebViewNode* dropTargetAt(QPoint point);
    CProject* currentProject();
    // Builds the tree afresh; answers whether the remembered place was put back.
    bool build(const SiteFile* showAll = nullptr);
    void destroyTree();
    // Remembers the focus's record and frame, and the records of its
    // ancestors; puts the focus back after a build when its record is still
    // drawn, otherwise the nearest ancestor still drawn in the focus's place
    // (a moved or deleted focus leaves its page where it was, not the map
    // shoved aside). Answers whether it did.
    void rememberPlace();
    bool restorePlace();
    int drawingHeight() const;
    void centreOn(const SiteFile* record);
    void selectNode(WebViewNode* node, bool toggle, bool keepIfSelected);
    void announce(SiteFile* record);
    void updateCursor(QPoint point);
    WebViewNode* nodeAtClick() const;
    void moveFocusTo(WebViewNode* node);
    WebViewNode* neighbourToward(QPointF direction, bool childrenOnly = false) const;
    void openFocus();
    void saveFlags();

    IniFile* m_profile;
    WebViewHooks m_hooks;
    NodePainter m_painter;
    std::unique_ptr<WebViewTree> m_tree;
    CProject* m_project = nullptr;
    bool m_rightAlign = true;
    bool m_longText = true;
    bool m_displayFilenames = true;
    bool m_showLegend = true;
    bool m_fullView = true;
    bool m_smoothScroll = false;
    std::optional<std::vector<std::string>> m_minimalTypes;
    bool m_pressedOnNode = false;
    bool m_announcing = false;
    QPoint m_lastClick{-1, -1};
    QPoint m_savedRoot{-1, -1};
    std::string m_placeKey;                     // empty: no place to keep
    std::vector<std::string> m_placeAncestors;  // the focus's parent first
    Mobius m_placeFrame;
    int m_wheelAngle = 0;  // eighths of a degree not yet used
};

}  // namespace corvell
