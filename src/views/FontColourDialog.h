#pragma once
// The views' Font command: one dialog for the typeface, style, size and
// the text colour, as the views store them together. No writing-system
// choice is offered: the views draw file names and titles in any script.
#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;

namespace corvell {

class FontColourDialog : public QDialog {
    Q_OBJECT
public:
    FontColourDialog(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    QFont selectedFont() const;
    QColor selectedColour() const { return m_colour; }
    void setColour(const QColor& colour);
    QPushButton* colourButton() const { return m_colourButton; }
    QFontDialog* fontChooser() const { return m_fonts; }

    // Asks; false when the user cancelled.
    static bool choose(QWidget* parent, QFont& font, QColor& colour);

private:
    QFontDialog* m_fonts = nullptr;
    QPushButton* m_colourButton = nullptr;
    QColor m_colour;
};

}  // namespace corvell
