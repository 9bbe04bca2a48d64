// File operations on a worker thread behind the progress dialog: a move of
// a style sheet that hundreds of pages use, with every question and every
// view update on the GUI thread; the same move with its questions read
// slowly in the real message boxes, while the progress dialog comes and
// goes between them; and the same move cancelled from the dialog half way,
// which leaves every file as it was and says how far it had got.
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/BoxReader.h"
#include "app/FileOperationRunner.h"
#include "app/GuiPrompt.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/LinkRewriter.h"
#include "project/OperationJournal.h"
#include "project/UserPrompt.h"
#include "project/ViewNotifier.h"
#include "support/AtomicFile.h"

using namespace corvell;
namespace fs = std::filesystem;

namespace {

// Moves a style sheet used by every page of a generated site through FileOperationRunner, once to
// the end and once cancelled on the way. The recording prompt and views note whether each call
// came on the GUI thread and what it said, and siteFiles reads the site into memory so that it can
// be compared before and after. Each test builds the site, creates the project from its home page
// and only then starts the move. The number of pages leaves the operation work to do on both sides
// of the cancel.
constexpr int kPages = 400;

// Answers Yes; records messages and on which thread every call came.
class RecordingPrompt : public UserPrompt {
public:
    void message(std::string_view text, std::string_view) override {
        // Once false this stays false, so a single call from another thread is still seen at the
        // end of the test.
        onGui = onGui && QThread::currentThread() == qApp->thread();
        messages.emplace_back(text);
    }
    Answer ask(Question, std::string_view, std::string_view, AnswerSet allowed) override {
        onGui = onGui && QThread::currentThread() == qApp->thread();
        ++questions;
        // Runs before the answer is returned, so the callback can act while the operation is
        // waiting. The count has already gone up: the first question arrives as 1.
        if (onAsk) onAsk(questions);
        // Cancel is given only where Yes is not among the allowed answers.
        return allowed.contains(Answer::Yes) ? Answer::Yes : Answer::Cancel;
    }
    std::function<void(int)> onAsk;  // called with the number of questions so far
    std::vector<std::string> messages;
    int questions = 0;
    bool onGui = true;
};

// Keeps the hints in order of arrival, as the test looks at which one came last, and tracks the
// thread in the same way as the prompt.
class RecordingViews : public ViewNotifier {
public:
    void updateAllViews(ViewHint hint, const HintArgument&) override {
        onGui = onGui && QThread::currentThread() == qApp->thread();
        hints.push_back(hint);
    }
    std::vector<ViewHint> hints;
    bool onGui = true;
};

std::map<std::string, std::string> siteFiles(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        // Leaves out directories and files with the extensions .wsp, .wsm and .journal, so that
        // only pages and styles are compared.
        if (!entry.is_regular_file() || ext == ".wsp" || ext == ".wsm" || ext == ".journal") continue;
        std::string bytes;
        // Keys are relative to the root, such as pages/p7.html. A file that can't be read is left
        // out and so shows up as a difference.
        if (readWholeFile(entry.path(), bytes)) files[fs::relative(entry.path(), root).string()] = bytes;
    }
    return files;
}

}  // namespace

class FileOperationRunnerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    fs::path m_root;

    void makeSite() {
        m_root = fs::path(m_dir.path().toStdString()) / "site";
        fs::remove_all(m_root);
        fs::create_directories(m_root / "pages");
        fs::create_directories(m_root / "styles");
        std::ofstream index(m_root / "index.html");
        index << "<link rel=\"stylesheet\" href=\"site.css\">\n";
        for (int n = 0; n < kPages; ++n) {
            index << "<a href=\"pages/p" << n << ".html\">" << n << "</a>\n";
            std::ofstream(m_root / "pages" / (std::string("p").append(std::to_string(n)).append(".html")))
                << "<link rel=\"stylesheet\" href=\"../site.css\"><a href=\"../index.html\">home</a>\n";
        }
        std::ofstream(m_root / "site.css") << "body { margin: 0 }\n";
    }

private slots:
    void moveRunsOnAWorkerWithEverythingShownOnTheGuiThread() {
        makeSite();
        RecordingPrompt prompt;
        RecordingViews views;
        ProjectContext context;
        context.prompt = &prompt;
        CProject project(context);
        QVERIFY(project.createFromFile((m_root / "index.html").string()));
        project.setDocument(&views);
        QWidget window;
        // The folder watcher runs while the program is in the background;
        // the move's own writes are no outside change to it.
        ChangeWatcher watcher(project, project.rootFolder());
        QVERIFY(watcher.start());

        OperationReport report;
        const bool moved = FileOperationRunner::run(
            &window, project, prompt,
            [&](FileOperations& ops) {
                return ops.move({(m_root / "site.css").string()}, (m_root / "styles").string());
            },
            &report);
        background_cleanup::wait();
        watcher.stop();
        QVERIFY(!project.fullRemapFlag());
        QVERIFY(!project.hasChangedFiles());
        QVERIFY(moved);
        QVERIFY(report.failures.empty());
        QCOMPARE(prompt.questions, 1);  // the repair question
        QVERIFY(prompt.onGui);
        QVERIFY(views.onGui);
        QVERIFY(std::find(views.hints.begin(), views.hints.end(), ViewHint::RemapAboutToStart) != views.hints.end());
        QCOMPARE(views.hints.back(), ViewHint::LinkMapRebuilt);
        QCOMPARE(project.document(), static_cast<ViewNotifier*>(&views));
        QCOMPARE(project.context().prompt, static_cast<UserPrompt*>(&prompt));
        QVERIFY(!FileOperationRunner::isRunning());
        const auto files = siteFiles(m_root);
        QCOMPARE(
            files.at("pages/p7.html"),
            std::string("<link rel=\"stylesheet\" href=\"../styles/site.css\"><a href=\"../index.html\">home</a>\n"));
        QVERIFY(files.count("styles/site.css") == 1 && files.count("site.css") == 0);
        QCOMPARE(files.size(), static_cast<size_t>(kPages + 2));
        project.setDocument(nullptr);
    }

    // The repair question is read past the dialog's delay; the question
    // about a read-only page comes half way through the pages, after the
    // dialog has shown. Neither is covered.
    void questionsReadSlowlyInTheRealBoxes() {
        makeSite();
        RecordingPrompt opening;
        ProjectContext context;
        context.prompt = &opening;
        CProject project(context);
        QVERIFY(project.createFromFile((m_root / "index.html").string()));
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MessageBoxPrompt boxes(&window);
        project.setPrompt(&boxes);

        const fs::path readOnly = m_root / "pages" / "p5.html";
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        test::BoxReader reader({
            {"Do you want the Zevo Vezaru to repair all links?", "Zevo Vezaru", QMessageBox::Yes},
            {QString::fromStdString(fixReadOnlyQuestion(readOnly.string())),
             QString::fromUtf8(rewrite_text::kFixReadOnlyTitle.data(), rewrite_text::kFixReadOnlyTitle.size()),
             QMessageBox::Yes},
        });
        const bool moved = FileOperationRunner::run(&window, project, boxes, [&](FileOperations& ops) {
            return ops.move({(m_root / "site.css").string()}, (m_root / "styles").string());
        });
        background_cleanup::wait();
        fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);
        QVERIFY2(reader.faults.isEmpty(), qPrintable(reader.faults.join('\n')));
        QCOMPARE(reader.answered, 2);
        QVERIFY(moved);
        const auto files = siteFiles(m_root);
        QVERIFY(files.count("styles/site.css") == 1 && files.count("site.css") == 0);
        for (const char* page : {"pages/p5.html", "pages/p7.html"})
            QCOMPARE(files.at(page), std::string("<link rel=\"stylesheet\" href=\"../styles/site.css\"><a "
                                                 "href=\"../index.html\">home</a>\n"));
        project.setPrompt(&opening);
    }

    void cancelFromTheDialogUndoesTheMoveAndSaysHowFar() {
        makeSite();
        RecordingPrompt prompt;
        ProjectContext context;
        context.prompt = &prompt;
        CProject project(context);
        QVERIFY(project.createFromFile((m_root / "index.html").string()));
        // Taken after the project has been created and before the move, as the state that the
        // cancel has to bring back.
        const auto before = siteFiles(m_root);
        QWidget window;

        // The user presses Cancel in the progress dialog while the move
        // asks about a read-only page half way through.
        const fs::path readOnly = m_root / "pages" / "p5.html";
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        prompt.onAsk = [&](int question) {
            // Question 1 is whether to repair the links; question 2 is about the read-only page
            // and comes when the move is under way. The prompt still answers Yes where it may, so
            // the stop comes from the Cancel button.
            if (question != 2) return;
            if (auto* dialog = window.findChild<QProgressDialog*>())
                if (auto* cancel = dialog->findChild<QPushButton*>()) cancel->click();
        };
        OperationReport report;
        const bool moved = FileOperationRunner::run(
            &window, project, prompt,
            [&](FileOperations& ops) {
                return ops.move({(m_root / "site.css").string()}, (m_root / "styles").string());
            },
            &report);
        // Done ahead of the checks, since a failing one leaves the function and the page would
        // stay read-only.
        fs::permissions(readOnly, fs::perms::owner_write, fs::perm_options::add);
        QVERIFY(!moved);
        QVERIFY(report.stopped);
        QVERIFY(report.undone);
        QVERIFY(report.failures.empty());
        QCOMPARE(prompt.questions, 2);  // the repair question, the read-only page
        // Strictly between the two ends, which proves that the cancel came during the work and not
        // before or after it.
        QVERIFY(report.pagesDone > 0 && report.pagesDone < report.pagesTotal);
        QVERIFY(siteFiles(m_root) == before);
        // Needs a check of its own, because siteFiles skips journals.
        QVERIFY(!fs::exists(m_root / "index.wsp.journal"));
        QCOMPARE(prompt.messages.size(), size_t(1));
        const std::string expected = "Cancelled after looking at " + std::to_string(report.pagesDone) + " of " +
                                     std::to_string(report.pagesTotal) + " pages. Nothing was changed";
        // Only the beginning is compared, as the message may go on after it; on failure the text
        // received is printed.
        QVERIFY2(prompt.messages[0].starts_with(expected), prompt.messages[0].c_str());
    }
};

QTEST_MAIN(FileOperationRunnerTest)
#include "FileOperationRunner_test.moc"
