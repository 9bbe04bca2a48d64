#include "views/NodePainter.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "project/SiteFile.h"
#include "support/IniFile.h"
#include "views/ReadableColour.h"
#include "views/WebViewTree.h"
#include "weblib/WebDocument.h"

namespace corvell {

QFont fontFromRecord(const FontRecord& record) {
    QFont font(QString::fromStdString(record.faceName));
    // A negative height is the character height in pixels, a positive one the
    // cell height; both are near enough a pixel size for a label.
    const int pixels = record.height == 0 ? 11 : std::abs(record.height);
    font.setPixelSize(std::clamp(pixels, 1, 500));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(record.weight == 0 ? 400 : record.weight, 1, 1000)));
    font.setItalic(record.italic != 0);
    font.setUnderline(record.underline != 0);
    font.setStrikeOut(record.strikeout != 0);
    return font;
}

QColor colourFromRecord(const FontRecord& record) {
    const unsigned long c = record.colour;
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

void storeFontInRecord(FontRecord& record, const QFont& font, const QColor& colour) {
    record.faceName = font.family().toStdString();
    if (font.pixelSize() > 0) record.height = -font.pixelSize();
    else if (font.pointSizeF() > 0) record.height = -static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    record.weight = static_cast<int>(font.weight());
    record.italic = font.italic() ? 1 : 0;
    record.underline = font.underline() ? 1 : 0;
    record.strikeout = font.strikeOut() ? 1 : 0;
    record.colour = static_cast<unsigned long>(colour.red()) | (static_cast<unsigned long>(colour.green()) << 8) |
                    (static_cast<unsigned long>(colour.blue()) << 16);
}

NodePainter::NodePainter(const IniFile* profile, std::string fontSection) : m_section(std::move(fontSection)) {
    if (profile) {
        m_record = readFontRecord(*profile, m_section);
    } else {
        m_record = FontRecord{};
        m_record.colour = m_section == "hyperbolic-font" ? 0xFFFFFF : 0;
    }
    m_font = fontFromRecord(m_record);
    m_textColour = colourFromRecord(m_record);
    m_std.SetBackgroundBrush(QApplication::palette().brush(QPalette::Base));
    m_std.SetPen(QPen(QColor(255, 255, 255), 0));
    m_std.SetLongText(true);
    m_std.SetFont(m_font);
    // Labels sit in boxes of the node's colour, so that each text colour
    // reads on its own fill whatever the window colour.
    m_std.SetLabelBackground(true);
}

void NodePainter::setFont(const QFont& font, const QColor& colour, IniFile* profile) {
    storeFontInRecord(m_record, font, colour);
    m_font = fontFromRecord(m_record);
    m_textColour = colour;
    m_std.SetFont(m_font);
    if (profile) writeFontRecord(*profile, m_section, m_record);
}

bool NodePainter::isExternal(const SiteFile& record) const {
    if (record.isWebAddress()) return true;
    if (!record.isLocalFileURL() || m_rootFolder.empty()) return false;
    std::string root = m_rootFolder;
    if (root.back() != '/') root += '/';
    const std::string path = record.fullPath();
    return path.compare(0, root.size(), root) != 0;
}

std::pair<QColor, QColor> NodePainter::coloursFor(const WebViewNode& node) const {
    const SiteFile* record = node.record();
    if ((record && record->isSelected()) || node.isHighlighted()) return {node_colour::kSelected, Qt::black};
    if (node.kind() == 0) return {node_colour::kHome, Qt::black};
    if (record && record->isBroken()) return {node_colour::kBroken, Qt::white};
    if (record && isExternal(*record)) return {node_colour::kExternal, Qt::white};
    // A label colour kept as black would vanish in its black box.
    return {node_colour::kOrdinary, readableOn(m_textColour, node_colour::kOrdinary, Qt::white)};
}

const NodeDispInfo* NodePainter::GetNodeDispInfo(QPainter& painter, GraphDataNode& graphNode) {
    auto& node = static_cast<WebViewNode&>(graphNode);
    painter.setFont(m_font);
    const auto [fill, text] = coloursFor(node);
    painter.setBrush(fill);
    painter.setPen(text);
    m_info.width = -1;
    m_info.height = -1;
    // Grows with the number of links shown under the node, up to a cap, so
    // a page of many links is never drawn as small as a leaf.
    m_info.growth = std::min(2 * node.ChildrenCount(), 59);
    m_info.shape = 0;
    const SiteFile* record = node.record();
    // A broken link is what the user looks for in the map: its name shows
    // however deep it lies.
    m_info.labelWanted = record && record->isBroken();
    QString label;
    if (record) {
        if (!m_displayFilenames && record->document()) label = QString::fromStdString(record->document()->getTitle());
        // Without a title (images, external links, untitled pages) the
        // name stands in.
        if (label.trimmed().isEmpty())
            label = node.distinctLabel().isEmpty() ? recordFileName(*record) : node.distinctLabel();
    }
    m_info.text = displayUnescape(label);
    return &m_info;
}

const QCursor& NodePainter::updateCursor(bool overNode) {
    m_current = overNode ? m_arrow : (m_panning ? m_closedHand : m_openHand);
    return m_current;
}

}  // namespace corvell
