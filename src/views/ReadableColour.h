#pragma once
// Colours that stay readable whatever palette the desktop gives: a colour
// the settings keep (or the views' own black) is used as long as it stands
// out from the background it is drawn on, and gives way to the palette's
// own text colour when it does not, as black text does on a dark palette.
#include <QColor>

class QPalette;

namespace corvell {

// The lowest contrast ratio taken as readable for labels and lines.
inline constexpr double kReadableContrast = 3.0;

// The contrast ratio of two colours, from 1 (the same) to 21 (black on
// white), by their relative luminance (sRGB).
double contrastRatio(const QColor& a, const QColor& b);
// wanted when it stands out from background, else fallback when that does,
// else black or white, whichever stands out more.
QColor readableOn(const QColor& wanted, const QColor& background, const QColor& fallback);
// wanted drawn on the palette's Base (the background of the item views),
// with the palette's Text as the fallback.
QColor readableOnBase(const QColor& wanted, const QPalette& palette);

}  // namespace corvell
