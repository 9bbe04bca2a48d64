#pragma once
// How the link views colour and label the nodes of a WebViewTree: the
// answer to the tree's display-info requests, the label font and colour
// (a settings font section), the hand cursors and the library's painter.
// GUI thread only.
#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QString>

#include <string>

#include "support/AppSettings.h"
#include "views/hyperbolic/NodeDispInfo.h"
#include "views/hyperbolic/StdPainter.h"

namespace corvell {

class IniFile;
class SiteFile;
class WebViewNode;

// Node fills and their label colours.
namespace node_colour {
inline const QColor kSelected{255, 255, 0};  // also the drop-target highlight
inline const QColor kHome{0, 255, 0};
inline const QColor kBroken{255, 0, 0};
inline const QColor kExternal{0, 0, 255};
inline const QColor kOrdinary{0, 0, 0};
}  // namespace node_colour

// A font record as a Qt font and colour (the record's colour is 0x00BBGGRR).
QFont fontFromRecord(const FontRecord& record);
QColor colourFromRecord(const FontRecord& record);
void storeFontInRecord(FontRecord& record, const QFont& font, const QColor& colour);

class NodePainter : public NodeDispInfoSource {
public:
    // Loads the font from `fontSection` of profile (defaults without one).
    explicit NodePainter(const IniFile* profile = nullptr, std::string fontSection = "hyperbolic-font");

    StdPainter& standardPainter() { return m_std; }

    void setDisplayFilenames(bool on) { m_displayFilenames = on; }
    bool displayFilenames() const { return m_displayFilenames; }
    // Local files outside this folder are drawn as external; empty: none are.
    void setRootFolder(std::string folder) { m_rootFolder = std::move(folder); }

    const QFont& font() const { return m_font; }
    QColor textColour() const { return m_textColour; }
    // Takes a new font and colour and saves them to the font section.
    void setFont(const QFont& font, const QColor& colour, IniFile* profile);

    // The fill and label colour of a node, first match wins: selected or
    // highlighted, home page, broken, external, ordinary.
    std::pair<QColor, QColor> coloursFor(const WebViewNode& node) const;
    bool isExternal(const SiteFile& record) const;

    const NodeDispInfo* GetNodeDispInfo(QPainter& painter, GraphDataNode& node) override;

    // Cursors: open hand over the background, closed hand while panning,
    // arrow over a node.
    const QCursor& openHand() const { return m_openHand; }
    const QCursor& closedHand() const { return m_closedHand; }
    const QCursor& currentCursor() const { return m_current; }
    void setPanning(bool on) { m_panning = on; }
    bool panning() const { return m_panning; }
    // Picks the cursor by the rule above; answers it.
    const QCursor& updateCursor(bool overNode);
    void setCurrentCursor(const QCursor& cursor) { m_current = cursor; }

private:
    std::string m_section;
    StdPainter m_std;
    NodeDispInfo m_info;
    FontRecord m_record;
    QFont m_font;
    QColor m_textColour;
    bool m_displayFilenames = true;
    bool m_panning = false;
    std::string m_rootFolder;
    QCursor m_openHand{Qt::OpenHandCursor};
    QCursor m_closedHand{Qt::ClosedHandCursor};
    QCursor m_arrow{Qt::ArrowCursor};
    QCursor m_current{Qt::OpenHandCursor};
};

}  // namespace corvell
