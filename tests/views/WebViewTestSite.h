/*
 * Prepares input for the Web View tests and turns results into values that are easy to compare. A
 * Site stores pages on disk and maps them into a project, buildInput passes that project's data to
 * the tree builder, and treeText flattens the finished tree.
 */
#pragma once
// Small sites written to a temporary folder and mapped into a real project,
// for the Web View tests; and the tree as text, "index.html(a.html,b.html)".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "project/CProject.h"
#include "project/ViewNotifier.h"
#include "views/WebViewTree.h"

namespace corvell::test {

// Links and title are inserted as they are, without escaping, so they must already be valid HTML.
inline QString page(const QStringList& links, const QString& title = {}) {
    QString text = "<html><head><title>" + title + "</title></head><body>\n";
    for (const QString& link : links) text += "<a href=\"" + link + "\">x</a>\n";
    return text + "</body></html>\n";
}

class Site {
public:
    // Missing parent folders are made first, because opening a QFile does not create them.
    void write(const QString& relative, const QString& bytes) {
        const QString path = dir.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes.toUtf8());
    }
    std::string path(const QString& relative) const { return (dir.path() + "/" + relative).toStdString(); }
    // Maps the site from index.html into a fresh project.
    std::unique_ptr<CProject> map() {
        // The result is null when mapping fails, so test it before use.
        auto project = std::make_unique<CProject>();
        if (!project->createFromFile(path("index.html"))) return nullptr;
        return project;
    }
    // Deletes the folder when the Site is destroyed, so keep the Site alive while its files are
    // needed.
    QTemporaryDir dir;
};

// The result points into the project and does not own it, so the project must outlive it.
inline WebViewBuild buildInput(CProject& project) {
    WebViewBuild input;
    input.records = &project.records();
    input.collection = &project.scanner();
    input.startURL = project.homePage();
    return input;
}

// A null node gives an empty string.
inline QString treeText(const GraphDataNode* node) {
    if (!node) return {};
    QString text = node->GetName();
    if (node->ChildrenCount() == 0) return text;
    QStringList children;
    for (GraphDataNode* c = node->FirstChild(); c; c = node->NextChild(c)) children << treeText(c);
    return text + "(" + children.join(",") + ")";
}

class RecordingViews : public ViewNotifier {
public:
    void updateAllViews(ViewHint hint, const HintArgument& argument) override { hints.emplace_back(hint, argument); }
    std::vector<std::pair<ViewHint, HintArgument>> hints;
};

}  // namespace corvell::test
