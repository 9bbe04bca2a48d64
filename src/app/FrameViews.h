#pragma once
// The main window's client area: the project panel over the pocket view on
// the left; the Web View, Single File View and Tree View in tabs on the
// right. Each view hears the document's hints; the link views keep their
// flags in the settings file, which is kept open for them until they go.
// GUI thread only.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/CommandTable.h"

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QWidget;

namespace corvell {

class CBagView;
class CCorvellDoc;
class CHyperviewView;
class CSingleView;
class CTreeLinkView;
class CTreeProjectView;
class CommandRegistry;
class IniFile;
class ProgressReporter;
class ProjectView;
struct ViewFlags;

// What the views ask of the window.
struct FrameViewHooks {
    std::function<void(const QString& text)> status;  // a status-bar text
    std::function<void()> statusDone;                 // "Ready", unless a bar is up
    std::function<void(int id)> runCommand;           // as its menu entry would
    std::function<QMenu*()> panelMenu;                // the project panel's context menu; the caller owns it
    QAction* deleteAction = nullptr;                  // Delete, which works on the panel while it has the focus
};

class FrameViews {
public:
    // flags, commands and progress outlive the views; the views' switches
    // change flags.
    FrameViews(CCorvellDoc& document, const QString& settingsPath, ViewFlags& flags, CommandRegistry& commands,
               ProgressReporter* progress, FrameViewHooks hooks, QWidget* parent);
    // The views leave the document and go while it is still there.
    ~FrameViews();
    FrameViews(const FrameViews&) = delete;
    FrameViews& operator=(const FrameViews&) = delete;

    QSplitter* outer() const { return m_outer; }
    QTabWidget* tabs() const { return m_tabs; }
    CTreeProjectView* panel() const { return m_panel; }
    CBagView* pockets() const { return m_bag; }
    CHyperviewView* webView() const { return m_webView; }
    CSingleView* singleView() const { return m_singleView; }
    CTreeLinkView* treeView() const { return m_treeView; }

    ViewTab currentTab() const;
    // Shows tab, the focus left where it was.
    void setActiveTab(ViewTab tab);
    void centreHomePage();

private:
    void buildPanels(const QString& settingsPath, ProgressReporter* progress);
    void buildLinkViews(const QString& settingsPath);
    void connectPanelCommands();

    CCorvellDoc& m_document;
    ViewFlags& m_flags;
    CommandRegistry& m_commands;
    FrameViewHooks m_hooks;
    QSplitter* m_outer = nullptr;
    QSplitter* m_left = nullptr;
    QTabWidget* m_tabs = nullptr;
    CTreeProjectView* m_panel = nullptr;
    CBagView* m_bag = nullptr;
    QPointer<CHyperviewView> m_webView;
    QPointer<CSingleView> m_singleView;
    QPointer<CTreeLinkView> m_treeView;
    std::unique_ptr<IniFile> m_profile;             // the link views' flags; outlives the views
    std::unique_ptr<ProjectView> m_webViewLink;     // hands the project's hints to the Web View
    std::unique_ptr<ProjectView> m_treeViewLink;    // and to the Tree View
    std::unique_ptr<ProjectView> m_singleViewLink;  // and to the Single File View
};

}  // namespace corvell
