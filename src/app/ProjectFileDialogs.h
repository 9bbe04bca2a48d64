#pragma once
// The file dialogs of Open Project and New Project From File. Each answers
// the chosen path, or an empty one when the dialog was cancelled; once a
// file is chosen, the window under the dialog is repainted before the
// caller starts its work.
#include <QString>

class QWidget;

namespace corvell {

// An existing project file (*.wsp) or a web page, the home page of a site.
QString chooseProjectFile(QWidget* parent);
// The home page of a new project: an HTML page, a Word document or any file.
QString chooseHomePage(QWidget* parent);

}  // namespace corvell
