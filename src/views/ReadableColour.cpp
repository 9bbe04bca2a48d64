/*
 * Measures how far two colours stand apart and settles on one that can be read; channel feeds
 * luminance, luminance feeds contrastRatio, and both pickers rest on that ratio.
 */
#include "views/ReadableColour.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace corvell {
namespace {

// Undoes the sRGB curve for a component from 0 to 1, because the weights in luminance hold only
// for linear light.
double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background, const QColor& fallback) {
    if (wanted.isValid() && contrastRatio(wanted, background) >= kReadableContrast) return wanted;
    if (fallback.isValid() && contrastRatio(fallback, background) >= kReadableContrast) return fallback;
    // Reached when neither candidate will do: on pure blue (luminance 0.0722) black gives about
    // 2.4 and white about 8.6, so white is returned.
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor readableOnBase(const QColor& wanted, const QPalette& palette) {
    return readableOn(wanted, palette.color(QPalette::Base), palette.color(QPalette::Text));
}

}  // namespace corvell
