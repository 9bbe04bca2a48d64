#include "app/CMainFrame.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QStatusBar>
#include <QTableWidget>
#include <utility>
#include <vector>

namespace corvell {
namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
QString flag(bool b) { return b ? QStringLiteral("on") : QStringLiteral("off"); }
}  // namespace

CMainFrame::CMainFrame(const LoadedSettings& loaded, const ViewFlags& flags, QString settingsPath,
                       QString pendingOpenPath, QWidget* parent)
    : QMainWindow(parent), m_settingsPath(std::move(settingsPath)), m_pendingOpenPath(std::move(pendingOpenPath)) {
    setWindowTitle(QStringLiteral("Corvell"));
    const AppSettings& s = loaded.settings;
    const std::vector<std::pair<QString, QString>> rows = {
        {"Settings file", m_settingsPath},
        {"File to open", m_pendingOpenPath.isEmpty() ? QStringLiteral("(none)") : m_pendingOpenPath},
        {"Application directory", q(s.applicationDirectory)},
        {"Help file", q(s.helpFilePath)},
        {"HTML browser", s.htmlBrowser.empty() ? QStringLiteral("(desktop default)") : q(s.htmlBrowser)},
        {"HTML editor", q(s.htmlEditor)},
        {"CSS editor", q(s.cssEditor)},
        {"Project directory", q(s.projectDirectory)},
        {"Template directory", q(s.templateDirectory)},
        {"Editor service name", q(s.editorDdeName)},
        {"Map Office documents", flag(s.mapOfficeDocuments)},
        {"Web View smooth scroll", flag(s.smoothScroll)},
        {"Proxy", s.proxyUrl.empty() ? QStringLiteral("(none)") : q(s.proxyUrl)},
        {"No-proxy pattern", q(s.noProxyPattern)},
        {"Mark site files", flag(flags.viewSiteFiles)},
        {"Show duplicate links", flag(flags.showDuplicateLinks)},
        {"Full view", flag(flags.fullView)},
        {"Web View legend", flag(flags.showLegend)},
    };
    m_table = new QTableWidget(static_cast<int>(rows.size()), 2, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        m_table->setItem(i, 0, new QTableWidgetItem(rows[static_cast<size_t>(i)].first));
        m_table->setItem(i, 1, new QTableWidgetItem(rows[static_cast<size_t>(i)].second));
    }
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->resizeColumnToContents(0);
    setCentralWidget(m_table);
    statusBar()->showMessage(QStringLiteral("Ready"));

    const WindowPlacement& p = loaded.placement;
    setGeometry(p.left, p.top, std::max(200, p.right - p.left), std::max(150, p.bottom - p.top));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    WindowPlacement p;
    const QRect r = normalGeometry();
    p.showCommand = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
    p.left = r.left();
    p.top = r.top();
    p.right = r.right() + 1;
    p.bottom = r.bottom() + 1;
    IniFile profile(m_settingsPath.toStdString());
    saveWindowPlacement(profile, p);
    event->accept();
}

}  // namespace corvell
