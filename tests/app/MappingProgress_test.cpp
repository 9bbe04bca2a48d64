// Mapping a large site in the window: after half a second a "Mapping"
// dialog counts the pages read, and its Stop ends the mapping with the
// project usable. A new project keeps the pages read so far; a remap keeps
// the map from before.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <memory>

#include "app/CMainFrame.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/UserPrompt.h"
#include "support/IniFile.h"
#include "weblib/WebDocument.h"
#include "weblib/WebScanner.h"

using namespace corvell;

namespace {

class RecordingPrompt : public UserPrompt {
public:
    QStringList messages;
    void message(std::string_view text, std::string_view) override {
        messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    Answer ask(Question, std::string_view, std::string_view, AnswerSet allowed) override {
        return allowed.contains(Answer::Cancel) ? Answer::Cancel : Answer::No;
    }
};

// Writes pages 0 to count-1 (index.html the home page), page i linking to
// pages 2i+1 and 2i+2, so that every page is reached, and to crossLinks
// pages spread over the site, as the menus and related-page lists of a real
// site do.
void writeTreeSite(const QString& folder, int count, int crossLinks = 0) {
    const auto name = [](int i) { return i == 0 ? std::string("index.html") : "p" + std::to_string(i) + ".html"; };
    for (int i = 0; i < count; ++i) {
        std::ofstream out((folder + "/").toStdString() + name(i));
        out << "<html><head><title>Page " << i << "</title></head><body>\n<a href=\"index.html\">home</a>\n";
        for (int child : {2 * i + 1, 2 * i + 2})
            if (child < count) out << "<a href=\"" << name(child) << "\">page " << child << "</a>\n";
        for (int j = 0; j < crossLinks; ++j) {
            const int other =
                static_cast<int>((static_cast<long long>(i) * 31 + static_cast<long long>(j) * 997) % count);
            out << "<p>See <a href=\"" << name(other) << "#part" << j << "\">page " << other << "</a></p>\n";
        }
        out << "</body></html>\n";
    }
}

// The mapping dialog the window shows, if any (a closed one may wait to be
// deleted).
QProgressDialog* shownDialog(QWidget* frame) {
    for (auto* dialog : frame->findChildren<QProgressDialog*>(QStringLiteral("MappingProgress")))
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

// Watches the window for the mapping dialog while the mapping runs (the
// mapping keeps the window's timers running), and presses Stop once it
// has counted at least pagesBeforeStop pages.
class DialogWatcher {
public:
    DialogWatcher(QWidget* frame, int pagesBeforeStop) : m_frame(frame), m_pagesBeforeStop(pagesBeforeStop) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    bool seen = false;
    bool stopped = false;
    QString label;
    int pagesShown = 0;

private:
    void look() {
        QProgressDialog* dialog = shownDialog(m_frame);
        if (!dialog || stopped) return;
        seen = true;
        label = dialog->labelText();
        const auto match = QRegularExpression(QStringLiteral("(\\d+) pages? read")).match(label);
        if (match.hasMatch()) pagesShown = match.captured(1).toInt();
        if (pagesShown < m_pagesBeforeStop) return;
        auto* stop = dialog->findChild<QPushButton*>();
        if (!stop || stop->text() != QStringLiteral("Stop")) return;
        stop->click();
        stopped = true;
    }
    QWidget* m_frame;
    int m_pagesBeforeStop;
    QTimer m_timer;
};

// The documents of the map that were read (the rest are known from links).
std::size_t pagesRead(const CProject& project) {
    std::size_t n = 0;
    for (const auto& [text, doc] : project.scanner().documents())
        if (doc && doc->isPresent() && doc->getState() != WebDocument::State::Unscanned) ++n;
    return n;
}

}  // namespace

class MappingProgressTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_site.isValid()); }

    // A small site maps in well under half a second: no dialog.
    void smallSiteShowsNoDialog() {
        QTemporaryDir site;
        writeTreeSite(site.path(), 6);
        auto frame = makeFrame();
        RecordingPrompt prompt;
        frame->setPrompt(&prompt);
        DialogWatcher watcher(frame.get(), 1);
        QVERIFY(frame->newProjectFromFile(site.path() + "/index.html"));
        QVERIFY(!watcher.seen);
        QCOMPARE(frame->project()->scanner().getDocumentCount(), std::size_t{6});
        QVERIFY(prompt.messages.isEmpty());
    }

    void stopEndsTheMappingWithTheProjectUsable() {
        writeTreeSite(m_site.path(), kPages, kCrossLinks);
        auto frame = makeFrame();
        RecordingPrompt prompt;
        frame->setPrompt(&prompt);
        const QString home = m_site.path() + "/index.html";

        // A new project: stopped, it keeps the pages read so far.
        std::size_t mapped = 0;
        std::size_t read = 0;
        {
            DialogWatcher watcher(frame.get(), 20);
            QVERIFY(frame->newProjectFromFile(home));
            QVERIFY(watcher.seen);
            QVERIFY(watcher.stopped);
            QVERIFY2(watcher.label.startsWith(QStringLiteral("Mapping File: ") + m_site.path() + "/"),
                     qPrintable(watcher.label));
            QVERIFY(watcher.pagesShown >= 20);
            CProject* project = frame->project();
            QVERIFY(project);
            QVERIFY(project->mappingStopped());
            mapped = project->scanner().getDocumentCount();
            read = pagesRead(*project);
            QVERIFY(read >= static_cast<std::size_t>(watcher.pagesShown));
            QVERIFY(read < static_cast<std::size_t>(kPages));
            QVERIFY(project->recordForKey(home.toStdString()));
            QCOMPARE(prompt.messages.size(), 1);
            QVERIFY2(prompt.messages.front().startsWith(QStringLiteral("Mapping was stopped after ")),
                     qPrintable(prompt.messages.front()));
        }
        QVERIFY(!shownDialog(frame.get()));
        // Its files on disk are whole: another project reads the same map.
        {
            CProject again;
            QVERIFY(again.open((m_site.path() + "/index.wsp").toStdString()));
            QCOMPARE(again.scanner().getDocumentCount(), mapped);
            QCOMPARE(pagesRead(again), read);
        }

        // A remap stopped keeps the map from before, on disk and in the window.
        prompt.messages.clear();
        {
            DialogWatcher watcher(frame.get(), 20);
            frame->runCommand(cmd::Remap);
            QVERIFY(watcher.seen);
            QVERIFY(watcher.stopped);
        }
        QVERIFY(!shownDialog(frame.get()));
        CProject* project = frame->project();
        QVERIFY(project);
        QCOMPARE(project->scanner().getDocumentCount(), mapped);
        QCOMPARE(pagesRead(*project), read);
        QVERIFY(project->recordForKey(home.toStdString()));
        QVERIFY(prompt.messages.contains(QStringLiteral(
            "Mapping was stopped before it had read every page: the project keeps its map from before.")));
        {
            CProject again;
            QVERIFY(again.open((m_site.path() + "/index.wsp").toStdString()));
            QCOMPARE(again.scanner().getDocumentCount(), mapped);
            QCOMPARE(pagesRead(again), read);
        }
        // No stop is left over for the next mapping: it runs to the end.
        QTemporaryDir small;
        writeTreeSite(small.path(), 6);
        QVERIFY(frame->newProjectFromFile(small.path() + "/index.html"));
        QCOMPARE(frame->project()->scanner().getDocumentCount(), std::size_t{6});
        QVERIFY(!frame->project()->mappingStopped());
    }

private:
    // Large enough that mapping it takes well over half a second on any
    // machine that runs the tests; each mapping is stopped early.
    static constexpr int kPages = 15000;
    static constexpr int kCrossLinks = 60;

    std::unique_ptr<CMainFrame> makeFrame() {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        return std::make_unique<CMainFrame>(loaded, loadViewFlags(profile),
                                            QString::fromStdString(profile.path().string()), QString());
    }

    test::PrivateHome m_home;
    QTemporaryDir m_site;
};

QTEST_MAIN(MappingProgressTest)
#include "MappingProgress_test.moc"
