#pragma once
// The main window's side of FrameServices: each call goes to the window as
// it is at that moment (its prompt, project and settings change).
#include "app/FrameServices.h"

namespace corvell {

class CMainFrame;

class MainFrameServices : public FrameServices {
public:
    explicit MainFrameServices(CMainFrame& frame) : m_frame(frame) {}

    CProject* project() const override;
    UserPrompt& prompt() const override;
    QWidget* dialogParent() const override;
    std::string settingsPath() const override;
    const AppSettings& settings() const override;
    std::string applicationDirectory() const override;
    ViewFlags& viewFlags() override;
    bool busy() const override;
    bool changesWatched() const override;
    void runBusy(const std::function<void()>& work, BusyChanges changes) override;
    void remapNow() override;
    void remapProject() override;
    bool takeOutsideChanges() override;
    void settleViews() override;
    void saveProject() override;
    StatusLine& statusLine() override;
    void updateCommands() override;
    CommandRegistry& commands() override;
    EditorBrowser& editorBrowser() override;
    bool editPath(const std::string& path) override;
    void openInEditor(const FindRequest& request) override;
    ReplaceUndo& replaceUndo() override;
    ClipboardState& clipboard() override;
    CTreeProjectView& projectPanel() override;

private:
    CMainFrame& m_frame;  // owns this object
};

}  // namespace corvell
