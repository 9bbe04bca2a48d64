#pragma once
// The main window. For now it shows the settings the program loaded and the
// file waiting to be opened; the project panel, views and commands grow
// into it.
#include <QMainWindow>
#include <QString>

#include "support/AppSettings.h"

class QTableWidget;

namespace corvell {

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(const LoadedSettings& loaded, const ViewFlags& flags, QString settingsPath, QString pendingOpenPath,
               QWidget* parent = nullptr);

    // The table of loaded settings, for tests.
    QTableWidget* settingsTable() const { return m_table; }
    const QString& pendingOpenPath() const { return m_pendingOpenPath; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTableWidget* m_table = nullptr;
    QString m_settingsPath;
    QString m_pendingOpenPath;
};

}  // namespace corvell
