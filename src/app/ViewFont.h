#pragma once
// A view's font record (face, size, weight, style, colour) as a QFont and a
// text colour, and back. A face the system does not have keeps the
// application's own family.
#include <QColor>
#include <QFont>

#include "support/AppSettings.h"

namespace corvell {

QFont viewFontFromRecord(const FontRecord& record, const QFont& base);
QColor viewColourFromRecord(const FontRecord& record);
FontRecord viewRecordFromFont(const QFont& font, const QColor& colour, FontRecord base = {});

}  // namespace corvell
