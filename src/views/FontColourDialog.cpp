/*
 * Embeds Qt's font chooser in a dialog with a colour button beneath it, so that font and text
 * colour are accepted or cancelled together. The colour picked is held in the dialog until OK,
 * when choose() copies both results back to its caller.
 */
#include "views/FontColourDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvell {

FontColourDialog::FontColourDialog(const QFont& font, const QColor& colour, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Font"));
    m_fonts = new QFontDialog(font, this);
    // The chooser's own OK and Cancel would duplicate the pair below. A native dialog could not be
    // embedded, nor its child widgets searched.
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_fonts->setWindowFlags(Qt::Widget);
    // The font dialog's writing-system list is the only combo box it has.
    for (QComboBox* combo : m_fonts->findChildren<QComboBox*>()) {
        combo->hide();
        for (QLabel* label : m_fonts->findChildren<QLabel*>())
            if (label->buddy() == combo) label->hide();
    }
    m_colourButton = new QPushButton(tr("&Colour..."), this);
    connect(m_colourButton, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(m_colour, this, tr("Colour"));
        // A cancelled picker answers an invalid colour, which setColour() would turn into black;
        // skipping it keeps the present colour.
        if (chosen.isValid()) setColour(chosen);
    });
    // Must follow the creation of the button, whose icon this call sets.
    setColour(colour);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(m_colourButton);
    colourRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fonts);
    layout->addLayout(colourRow);
    layout->addWidget(buttons);
}

QFont FontColourDialog::selectedFont() const { return m_fonts->currentFont(); }

void FontColourDialog::setColour(const QColor& colour) {
    m_colour = colour.isValid() ? colour : QColor(Qt::black);
    QPixmap swatch(16, 16);
    swatch.fill(m_colour);
    m_colourButton->setIcon(QIcon(swatch));
}

bool FontColourDialog::choose(QWidget* parent, QFont& font, QColor& colour) {
    FontColourDialog dialog(font, colour, parent);
    // On cancel the caller's font and colour stay untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    font = dialog.selectedFont();
    colour = dialog.selectedColour();
    return true;
}

}  // namespace corvell
