#pragma once
// The Options dialog: the HTML viewer, HTML editor and CSS editor programs,
// Office mapping, Web View smooth scrolling, immediate remap on editor saves
// and the proxy. OK writes the values in a fixed order; the caller then
// loads all settings again.
#include <QDialog>
#include <QStringList>

#include "support/AppSettings.h"

class QButtonGroup;
class QGridLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace corvell {

// A program field's value on this system: the stored one, unless it is
// empty or a Windows program (".exe"); then the first candidate found on
// PATH, or empty.
QString programOfThisSystem(const QString& stored, const QStringList& candidates);
// The values with each program field as programOfThisSystem gives it.
OptionsValues withProgramsOfThisSystem(OptionsValues values);
// The editors and the browsers that are installed here (found on PATH), as
// full paths, in the order of the known names.
QStringList installedEditors();
QStringList installedBrowsers();

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    COptionsDlg(const OptionsValues& stored, QWidget* parent = nullptr);

    // The values as the controls show them.
    OptionsValues values() const;

    // Controls, for tests.
    QLineEdit* browserEdit() const { return m_browser; }
    QLineEdit* editorEdit() const { return m_editor; }
    QLineEdit* cssEditorEdit() const { return m_css; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* portEdit() const { return m_port; }
    QComboBox* exceptionsList() const { return m_exceptions; }
    QRadioButton* proxyModeButton(int mode) const;
    QSpinBox* fetchesSpin() const { return m_fetches; }
    QSpinBox* fetchesPerHostSpin() const { return m_fetchesPerHost; }
    QSpinBox* timeoutSpin() const { return m_timeout; }
    // The installed programs offered beside each program field's Browse
    // button: choosing one fills the field.
    QComboBox* browserChoices() const { return m_browserChoices; }
    QComboBox* editorChoices() const { return m_editorChoices; }
    QComboBox* cssEditorChoices() const { return m_cssChoices; }

private:
    void updateEnabling();
    QLineEdit* programRow(QGridLayout* grid, int row, const QString& label, const QString& value,
                          const QString& chooserTitle, const QStringList& found, QComboBox** choices);

    QLineEdit* m_browser = nullptr;
    QLineEdit* m_editor = nullptr;
    QLineEdit* m_css = nullptr;
    QCheckBox* m_office = nullptr;
    QCheckBox* m_smooth = nullptr;
    QCheckBox* m_remap = nullptr;
    QRadioButton* m_noProxy = nullptr;
    QRadioButton* m_autoProxy = nullptr;
    QRadioButton* m_manualProxy = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_exceptionsLabel = nullptr;
    QComboBox* m_exceptions = nullptr;
    QSpinBox* m_fetches = nullptr;
    QSpinBox* m_fetchesPerHost = nullptr;
    QSpinBox* m_timeout = nullptr;
    QComboBox* m_browserChoices = nullptr;
    QComboBox* m_editorChoices = nullptr;
    QComboBox* m_cssChoices = nullptr;
};

// The Options command: the dialog over the settings file's values; on OK
// the values are written and settings loaded from the file again (its
// messages shown over parent). False when the dialog was cancelled.
bool runOptionsDialog(const std::string& settingsPath, AppSettings& settings, QWidget* parent);

}  // namespace corvell
