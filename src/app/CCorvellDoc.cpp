/*
 * Keeps a list of registered views without owning them and passes project changes and hints on to
 * them.
 */
#include "app/CCorvellDoc.h"

#include <algorithm>

#include "project/CProject.h"

namespace corvell {

void CCorvellDoc::addView(ProjectView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CCorvellDoc::removeView(ProjectView* view) { std::erase(m_views, view); }

void CCorvellDoc::setProject(CProject* project) {
    // A project that has since been given another document keeps that one.
    if (m_project && m_project != project && m_project->document() == this) m_project->setDocument(nullptr);
    m_project = project;
    if (project) project->setDocument(this);
    // A copy: a view may unregister while it is told.
    const std::vector<ProjectView*> views = m_views;
    for (ProjectView* v : views) v->setProject(project);
}

void CCorvellDoc::updateAllViews(ViewHint hint, const HintArgument& argument) {
    // Set before the views run; CMainFrame reads it to notice a remap that did not finish.
    m_lastHint = hint;
    const std::vector<ProjectView*> views = m_views;
    for (ProjectView* v : views) v->onUpdate(hint, argument);
}

}  // namespace corvell
