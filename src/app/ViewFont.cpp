/*
 * Converts between a stored font record and Qt's font and colour, one direction per pair of
 * functions. Reading starts from a base font and overrides it, so a face or size that can't be
 * used leaves the base's own. Writing stores heights as negative pixel counts, which reading takes
 * back unchanged between 6 and 96.
 */
#include "app/ViewFont.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace corvell {

QFont viewFontFromRecord(const FontRecord& r, const QFont& base) {
    QFont f = base;
    const QString face = QString::fromStdString(r.faceName).left(31);
    if (!face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive)) f.setFamily(face);
    // A negative height is the character height in pixels; a positive one
    // the cell height, of which the character takes about 80 percent.
    const int px = r.height < 0 ? -r.height : r.height * 4 / 5;
    // A height of 20 gives 20 * 4 / 5 = 16 pixels, and -16 gives 16 as well. Zero keeps the base
    // font's size.
    if (px > 0) f.setPixelSize(std::clamp(px, 6, 96));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(r.weight == 0 ? 400 : r.weight, 100, 900)));
    f.setItalic(r.italic != 0);
    f.setUnderline(r.underline != 0);
    f.setStrikeOut(r.strikeout != 0);
    return f;
}

QColor viewColourFromRecord(const FontRecord& r) {
    // Stored as 0x00BBGGRR.
    return QColor(static_cast<int>(r.colour & 0xff), static_cast<int>((r.colour >> 8) & 0xff),
                  static_cast<int>((r.colour >> 16) & 0xff));
}

FontRecord viewRecordFromFont(const QFont& font, const QColor& colour, FontRecord base) {
    FontRecord r = std::move(base);
    r.faceName = font.family().left(31).toStdString();
    // A font sized in points has no pixel size, so it is converted at 96 dots per inch: 12 points
    // become 16 pixels, stored as -16.
    const int px =
        font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    r.height = -std::max(1, px);
    r.weight = static_cast<int>(font.weight());
    r.italic = font.italic() ? 1 : 0;
    r.underline = font.underline() ? 1 : 0;
    r.strikeout = font.strikeOut() ? 1 : 0;
    r.colour = static_cast<unsigned long>(colour.red()) | (static_cast<unsigned long>(colour.green()) << 8) |
               (static_cast<unsigned long>(colour.blue()) << 16);
    return r;
}

}  // namespace corvell
