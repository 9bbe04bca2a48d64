#pragma once
// The document of the main window: the project's ViewNotifier. It hands
// every view hint of the project to each registered view, in registration
// order, and tells the views when the current project changes. Views are
// not owned; they unregister themselves when destroyed.
#include <optional>
#include <vector>

#include "project/ViewNotifier.h"

namespace corvell {

class CProject;

class ProjectView {
public:
    virtual ~ProjectView() = default;
    // The current project, or null; the view drops everything it showed of
    // the previous one before it returns.
    virtual void setProject(CProject* project) = 0;
    virtual void onUpdate(ViewHint hint, const HintArgument& argument) = 0;
};

class CCorvellDoc : public ViewNotifier {
public:
    void addView(ProjectView* view);
    void removeView(ProjectView* view);
    void setProject(CProject* project);
    CProject* project() const { return m_project; }

    void updateAllViews(ViewHint hint, const HintArgument& argument) override;
    // The hint sent last, or -1 before any.
    std::optional<ViewHint> lastHint() const { return m_lastHint; }

private:
    std::vector<ProjectView*> m_views;
    CProject* m_project = nullptr;
    std::optional<ViewHint> m_lastHint;
};

}  // namespace corvell
