// Find and Replace from the user's side: the tabbed dialog with its linked
// fields, refusals, history and stored options; the results dialog with its
// rows, Edit File and preview; and Replace through the main window on a
// real site in a temporary folder, undone again.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/AppTestFiles.h"
#include "app/CMainFrame.h"
#include "app/find/FindCommand.h"
#include "app/find/FindReplaceDialog.h"
#include "app/find/FindResultsDialog.h"
#include "app/panels/CBagView.h"
#include "common/PrivateHome.h"
#include "common/WriteRefusal.h"
#include "find/SiteFind.h"
#include "project/CProject.h"
#include "project/Pocket.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteFile.h"
#include "support/IniFile.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

namespace {

// Runs act on the next modal dialog of type T once it is up. Registered
// before the command that opens it, since the command waits for it.
template <class T>
void whenShown(std::function<void(T*)> act) {
    // The timer has to outlive this call, since the dialog appears only later. It belongs to the
    // application and deletes itself after it has acted.
    auto* timer = new QTimer(qApp);
    // An interval of 0 fires on each pass of the event loop, including the nested loop that a
    // modal dialog runs inside exec(). That is how act gets to run while the command under test is
    // blocked.
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // A modal window of another type casts to null and is left alone while polling goes on.
        // Handlers for several dialogs can therefore be registered up front, each waiting for its
        // own type.
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        // Stopped before act runs, because act may open another modal dialog whose loop would fire
        // the timer again. Deletion is deferred since this code is still running from the timer's
        // own signal.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

QStringList items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// Reads the top-level rows alone, in display order; child items are not visited.
QStringList column(const QTreeWidget* list, int c) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
    return out;
}

// Replaces a field's content by key events, as a user would, so the signals that link the fields
// fire. It takes a plain line edit or an editable combo box; anything else fails at the check.
void type(QWidget* field, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (auto* combo = qobject_cast<QComboBox*>(field)) edit = combo->lineEdit();
    QVERIFY(edit);
    // With everything selected, the first key typed replaces the old text. An empty text has no
    // key to do that, hence the Delete.
    edit->selectAll();
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    else QTest::keyClicks(edit, text);
}

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Temporary files and journals of ours below folder.
QStringList strays(const QString& folder) {
    QStringList found;
    // Throws if folder does not exist, so it is to be called on a folder that is there.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.toStdString())) {
        const std::string name = e.path().filename().string();
        // A journal such as index.wsp.journal is caught by its ending, a temporary file by the
        // marker within its name. The profile, corvell.ini, matches neither and may stay.
        if (name.find(".corvell-") != std::string::npos || name.ends_with(".journal"))
            found << QString::fromStdString(e.path().string());
    }
    return found;
}

}  // namespace

// Each test gets a new temporary folder from init() and builds its dialogs from setup(), or a
// whole main window from frame(). Modal dialogs block the command that opens them, so their
// handlers are registered with whenShown() first and the command is run last. Messages of the
// program land in m_prompt, while the Replace All confirmation is a real QMessageBox that a
// handler must click.
class FindReplaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }
    void init();
    // Runs after each test, so a prompt that marked something as unexpected fails the test even
    // where its body did not look.
    void cleanup() { QVERIFY(!m_prompt.unexpected); }

    void pagesFollowTheMode();
    void linkedFields();
    void refusals_data();
    void refusals();
    void historyIsSavedTrimmedAndRemoved();
    void lastTabOpensMetaWithTheMapsMetaNames();
    void optionsFollowFromPageToPage();
    void resultsRowsAndEditFile();
    void previewShowsEachOccurrence();
    void findToPocketOrNothingFound();
    void replaceThenUndoThroughTheWindow();
    void replaceOnACopiedSiteWritesOnlyTheCopy();
    void replaceAllIsAllOrNothing_data();
    void replaceAllIsAllOrNothing();
    void replaceAllRefusesAPageThatCannotTakeTheText();
    void pocketCommandsGoToTheEditorRoute();

private:
    FindReplaceDialog::Setup setup(bool replaceMode, int selectedFiles = 0) const;
    std::unique_ptr<CMainFrame> frame();

    test::PrivateHome m_home;
    // Replaced in init(), which deletes the previous test's folder together with its profile.
    std::unique_ptr<QTemporaryDir> m_dir;  // the profile, the application directory and the site
    QString m_profile;
    QString m_appDir;
    QString m_site;
    test::ScriptedPrompt m_prompt;
};

void FindReplaceTest::init() {
    // Assigning a new folder removes the old one with its stored history and options, on which the
    // history and last-tab tests depend.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the name is fixed here. The file comes into being when a test or a dialog first writes
    // to it.
    m_profile = m_dir->path() + "/corvell.ini";
    m_appDir = m_dir->path() + "/app";
    m_site = m_dir->path() + "/site";
    QVERIFY(QDir().mkpath(m_appDir));
    // Each line is an element followed by its attributes. The list holds the awkward cases on
    // purpose: a line without a space, and IMG again in lower case with fewer attributes.
    // linkedFields() relies on both.
    writeFile(m_appDir + "/fnrelem.cfg",
              "IMG SRC ALT WIDTH HEIGHT\nA HREF NAME\nnospace\nFONT FACE SIZE\nimg SRC ALT\n");
    m_prompt = test::ScriptedPrompt();
}

FindReplaceDialog::Setup FindReplaceTest::setup(bool replaceMode, int selectedFiles) const {
    FindReplaceDialog::Setup s;
    s.replaceMode = replaceMode;
    s.selectedFiles = selectedFiles;
    s.applicationDirectory = m_appDir.toStdString();
    s.profilePath = m_profile.toStdString();
    // This method is const, but the dialog needs a prompt it can write to. The cast is allowed
    // because the fixture itself is not a const object.
    s.prompt = const_cast<test::ScriptedPrompt*>(&m_prompt);
    s.metaNames = {"author", "keywords"};
    return s;
}

// Captions, tabs and the replacement fields hidden in find mode only.
void FindReplaceTest::pagesFollowTheMode() {
    for (bool replace : {false, true}) {
        FindReplaceDialog dialog(setup(replace));
        QCOMPARE(dialog.windowTitle(), replace ? QString("Replace") : QString("Find"));
        QCOMPARE(dialog.tabs()->count(), 3);
        QCOMPARE(dialog.tabs()->tabText(0), QString("Text"));
        QCOMPARE(dialog.tabs()->tabText(1), QString("Tag"));
        QCOMPARE(dialog.tabs()->tabText(2), QString("Meta"));
        // The result starts at -1, meaning undecided. An accepted Find makes it 1 and Cancel makes
        // it 0, and the refusal test uses -1 to see that the dialog is still waiting.
        QCOMPARE(dialog.findResult(), -1);
        // isHidden() asks whether a widget was hidden explicitly. isVisible() would be false for
        // all of them, because this dialog is never shown.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 dialog.textPage()->replaceText(), dialog.tagPage()->replacementElement(),
                 dialog.tagPage()->replacementAttribute(), dialog.tagPage()->replacementValue(),
                 dialog.metaPage()->replacementName(), dialog.metaPage()->replacementContent()})
            QCOMPARE(w->isHidden(), !replace);
        // The scope list, the boxes and the buttons are reached through the base page type, so
        // these checks do not depend on the Text page's own fields.
        FindReplacePage* text = dialog.textPage();
        QCOMPARE(items(text->scopeList()),
                 QStringList({"Selected files only", "Site (linked files)", "Project (all files)"}));
        QCOMPARE(text->wholeWordsBox()->text(), QString("Find &whole words only"));
        QCOMPARE(text->matchCaseBox()->text(), QString("Matc&h case"));
        QCOMPARE(text->patternBox()->text(), QString("Use &pattern matching"));
        QCOMPARE(text->findButton()->text(), QString("&Find"));
        QVERIFY(text->findButton()->isDefault());
        dialog.textPage()->cancelButton()->click();
        QCOMPARE(dialog.findResult(), 0);
    }
}

void FindReplaceTest::linkedFields() {
    FindReplaceDialog dialog(setup(true));
    dialog.show();
    FindReplaceTextPage* text = dialog.textPage();
    type(text->findText(), "colour");
    // Nothing was typed into the replacement field; the text came over from the find side.
    QCOMPARE(text->replaceText()->currentText(), QString("colour"));

    dialog.tabs()->setCurrentIndex(1);
    FindReplaceTagPage* tag = dialog.tagPage();
    // Sorted, both lists alike; a line without a space names nothing.
    QCOMPARE(items(tag->element()), QStringList({"A", "FONT", "IMG", "img"}));
    // Both lists come from the same file, so the replacement side offers the same elements in the
    // same order.
    QCOMPARE(items(tag->replacementElement()), items(tag->element()));
    // Picking an element offers its attributes (the later line's for IMG)
    // and sets the replacement side to the same element.
    const int img = tag->element()->findText("IMG", Qt::MatchFixedString | Qt::MatchCaseSensitive);
    tag->element()->setCurrentIndex(img);
    // activated is sent by Qt only when a user picks an entry, not by setCurrentIndex(), so the
    // test emits it by hand.
    emit tag->element()->activated(img);
    // The first IMG line names four attributes, the later img line just two. Getting two shows
    // that the attributes are looked up without regard to case, although IMG and img stay separate
    // entries in the element list.
    QCOMPARE(items(tag->attribute()), QStringList({"ALT", "SRC"}));
    QCOMPARE(tag->replacementElement()->currentText(), QString("IMG"));
    QCOMPARE(items(tag->replacementAttribute()), QStringList({"ALT", "SRC"}));
    // The attribute and value follow to the replacement side.
    tag->attribute()->setCurrentIndex(1);
    emit tag->attribute()->activated(1);
    QCOMPARE(tag->replacementAttribute()->currentText(), QString("SRC"));
    // WIDTH is not among the two attributes offered; the field takes typed text as well, and that
    // follows to the other side too.
    type(tag->attribute(), "WIDTH");
    QCOMPARE(tag->replacementAttribute()->currentText(), QString("WIDTH"));
    type(tag->value(), "100");
    QCOMPARE(tag->replacementValue()->text(), QString("100"));
    // Typing an element clears both attribute lists.
    type(tag->element(), "TABLE");
    // TABLE is not in the configuration file, so there are no attributes to offer and both lists
    // are left empty.
    QCOMPARE(tag->replacementElement()->currentText(), QString("TABLE"));
    QCOMPARE(tag->attribute()->count(), 0);
    QCOMPARE(tag->replacementAttribute()->count(), 0);
    // A replacement element of its own brings its own attributes.
    const int font = tag->replacementElement()->findText("FONT");
    tag->replacementElement()->setCurrentIndex(font);
    emit tag->replacementElement()->activated(font);
    // The replacement side is independent once an element is chosen there: FONT brings FACE and
    // SIZE, whatever the find side holds.
    QCOMPARE(items(tag->replacementAttribute()), QStringList({"FACE", "SIZE"}));
    type(tag->replacementElement(), "SPAN");
    QCOMPARE(tag->replacementAttribute()->count(), 0);

    dialog.tabs()->setCurrentIndex(2);
    FindReplaceMetaPage* meta = dialog.metaPage();
    type(meta->name(), "generator");
    type(meta->content(), "Corvell");
    // The Meta page links its fields in the same way: the name to the name and the content to the
    // content.
    QCOMPARE(meta->replacementName()->currentText(), QString("generator"));
    QCOMPARE(meta->replacementContent()->text(), QString("Corvell"));
}

// A row gives page, mode, field texts, scope index, number of selected files and expected refusal.
// The number of field texts must match the page: one for Text, six for Tag, four for Meta, in the
// order in which refusals() lists the widgets.
void FindReplaceTest::refusals_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("fields");  // find text, or element, attribute, value and the replacements
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("refusal");  // empty: accepted; "*": the pattern's own error

    const QString noFiles = qs(find_dialog_text::kNoFilesSelected);
    QTest::newRow("text empty") << 0 << false << QStringList{""} << 2 << 0 << qs(find_dialog_text::kNoFindText);
    // Scope 0 is "Selected files only", which is refused while no file is selected. The next row
    // differs just in having one selected file and is accepted.
    QTest::newRow("text no files") << 0 << false << QStringList{"a"} << 0 << 0 << noFiles;
    QTest::newRow("text selected") << 0 << false << QStringList{"a"} << 0 << 1 << QString();
    QTest::newRow("text site") << 0 << false << QStringList{"a"} << 1 << 0 << QString();
    // The group is never closed, so this fails as a pattern. The wording of the error is not fixed
    // here, which is what the star stands for.
    QTest::newRow("bad pattern") << 0 << false << QStringList{"(a"} << 2 << 0 << QString("*");
    QTest::newRow("tag no element") << 1 << false << QStringList{"", "", "", "", "", ""} << 2 << 0
                                    << qs(find_dialog_text::kNoElement);
    // The element alone would do for a Find, as a later row shows; in replace mode a replacement
    // element is needed as well.
    QTest::newRow("tag no replacement element")
        << 1 << true << QStringList{"A", "", "", "", "", ""} << 2 << 0 << qs(find_dialog_text::kNoReplacementElement);
    // Attribute and value go together: this row has the first without the second, the next row the
    // second without the first, and both get the same refusal.
    QTest::newRow("tag attribute alone") << 1 << false << QStringList{"A", "HREF", "", "", "", ""} << 2 << 0
                                         << qs(find_dialog_text::kAttributeNeedsValue);
    QTest::newRow("tag value alone") << 1 << false << QStringList{"A", "", "x", "", "", ""} << 2 << 0
                                     << qs(find_dialog_text::kAttributeNeedsValue);
    // Element A is replaced by B, with the value v but no attribute to carry it. The find side is
    // complete, so the refusal is about the replacement.
    QTest::newRow("tag replacement value alone") << 1 << true << QStringList{"A", "", "", "B", "", "v"} << 2 << 0
                                                 << qs(find_dialog_text::kReplacementAttributeNeedsValue);
    QTest::newRow("tag no files") << 1 << false << QStringList{"A", "", "", "", "", ""} << 0 << 0 << noFiles;
    QTest::newRow("tag element alone") << 1 << false << QStringList{"A", "", "", "", "", ""} << 2 << 0 << QString();
    QTest::newRow("meta no files") << 2 << true << QStringList{"", "", "", ""} << 0 << 0 << noFiles;
    // The Meta page accepts empty fields even in replace mode. The row before it is refused on
    // account of its scope alone.
    QTest::newRow("meta empty") << 2 << true << QStringList{"", "", "", ""} << 1 << 0 << QString();
}

void FindReplaceTest::refusals() {
    QFETCH(int, page);
    QFETCH(bool, replace);
    QFETCH(QStringList, fields);
    QFETCH(int, scope);
    QFETCH(int, selected);
    QFETCH(QString, refusal);
    FindReplaceDialog dialog(setup(replace, selected));
    dialog.tabs()->setCurrentIndex(page);
    // One number serves as tab index, FindPage and, further down, the request's kind, so the three
    // have to keep the same order.
    FindReplacePage* p = dialog.page(static_cast<FindPage>(page));
    p->scopeList()->setCurrentIndex(scope);
    // Switched on for all rows so that "(a" is read as a pattern. The other find texts on the Text
    // page mean the same either way.
    p->patternBox()->setChecked(true);
    QList<QWidget*> widgets;
    if (page == 0) widgets = {dialog.textPage()->findText()};
    if (page == 1) {
        FindReplaceTagPage* t = dialog.tagPage();
        widgets = {t->element(),         t->attribute(), t->value(), t->replacementElement(), t->replacementAttribute(),
                   t->replacementValue()};
    }
    if (page == 2) {
        FindReplaceMetaPage* m = dialog.metaPage();
        widgets = {m->name(), m->content(), m->replacementName(), m->replacementContent()};
    }
    // The find side is filled before the replacement side. Whatever the linked fields copy across
    // is overwritten by the row's own text, for instance an empty replacement element after the
    // element A.
    for (int i = 0; i < widgets.size(); ++i) {
        if (auto* combo = qobject_cast<QComboBox*>(widgets[i])) combo->setEditText(fields[i]);
        else qobject_cast<QLineEdit*>(widgets[i])->setText(fields[i]);
    }
    p->findButton()->click();
    if (refusal.isEmpty()) {
        // An accepted search is silent: no message, and the request carries the row's page, scope
        // and mode.
        QCOMPARE(m_prompt.messages.size(), std::size_t(0));
        QCOMPARE(dialog.findResult(), 1);
        QCOMPARE(static_cast<int>(dialog.request().kind), page);
        QCOMPARE(dialog.request().scope, scopeForListIndex(scope));
        QCOMPARE(dialog.request().replaceMode, replace);
        return;
    }
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    if (refusal != "*") QCOMPARE(qs(m_prompt.messages[0].text), refusal);
    else QVERIFY(!m_prompt.messages[0].text.empty());
    // The refusal left the dialog undecided, so the user can correct the field and try again.
    QCOMPARE(dialog.findResult(), -1);
    // A refused Find stores nothing. The last tab is written only when a search goes ahead.
    QVERIFY(!IniFile(m_profile.toStdString()).hasKey("find-replace", "lasttab"));
}

// The Text page's history: typed texts go on top (again when already
// there), a picked one does not move, at most five are kept, and keys
// beyond the list go from the profile.
void FindReplaceTest::historyIsSavedTrimmedAndRemoved() {
    // The stored history has gaps: entries 2 and 5 are empty. Loading has to skip them, and saving
    // has to close them up.
    IniFile profile(m_profile.toStdString());
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{{"findwhat1", "alpha"},
                                                                                               {"findwhat2", ""},
                                                                                               {"findwhat3", "beta"},
                                                                                               {"findwhat4", "gamma"},
                                                                                               {"findwhat5", ""},
                                                                                               {"replacewith1", "one"}})
        QVERIFY(profile.writeString("find-replace", key, value));
    QVERIFY(profile.writeInt("find-replace", "searchscope", 2));

    {
        FindReplaceDialog dialog(setup(true));
        FindReplaceTextPage* text = dialog.textPage();
        // The empty entries are left out, so gamma moves up from fourth place to third, and the
        // edit fields themselves start blank.
        QCOMPARE(items(text->findText()), QStringList({"alpha", "beta", "gamma"}));
        QCOMPARE(text->findText()->currentText(), QString());
        QCOMPARE(text->replaceText()->currentText(), QString());
        // Picked from the list: the list stays as it was.
        text->findText()->setCurrentIndex(1);
        // Index 1 is beta. The signal is emitted by hand because a change made in code does not
        // send it, and it is what marks the text as picked and not typed.
        emit text->findText()->activated(1);
        text->replaceText()->setCurrentIndex(0);
        emit text->replaceText()->activated(0);
        text->findButton()->click();
        QCOMPARE(dialog.findResult(), 1);
        QCOMPARE(dialog.request().find.text, std::string("beta"));
    }
    // Saving wrote alpha, beta and gamma to keys 1 to 3. Keys 4 and 5 have to go, or the old gamma
    // would appear a second time on the next load.
    QCOMPARE(profile.getString("find-replace", "findwhat3", ""), std::string("gamma"));
    QVERIFY(!profile.hasKey("find-replace", "findwhat4"));
    QVERIFY(!profile.hasKey("find-replace", "findwhat5"));
    QVERIFY(!profile.hasKey("find-replace", "replacewith2"));

    for (const char* typed : {"beta", "delta", "epsilon", "zeta"}) {
        // Each text needs its own dialog, since a successful Find ends it. The new dialog loads
        // what the one before has saved, so the history grows through the profile.
        FindReplaceDialog dialog(setup(true));
        type(dialog.textPage()->findText(), typed);
        dialog.textPage()->findButton()->click();
        QCOMPARE(dialog.findResult(), 1);
    }
    QStringList stored;
    for (int i = 1; i <= 5; ++i)
        stored << QString::fromStdString(profile.getString("find-replace", "findwhat" + std::to_string(i), ""));
    // Newest first: the four typed texts stand ahead of alpha, which fills the five places and
    // pushes gamma off the end.
    QCOMPARE(stored, QStringList({"zeta", "epsilon", "delta", "beta", "alpha"}));
    // The replace text followed each typed find text.
    QCOMPARE(profile.getString("find-replace", "replacewith1", ""), std::string("zeta"));
    // Tab 0, the Text page, from which the last Find was started.
    QCOMPARE(profile.getInt("find-replace", "lasttab", -1), 0);
}

void FindReplaceTest::lastTabOpensMetaWithTheMapsMetaNames() {
    // The second page is reachable only through the link, so its names show that the whole map is
    // searched and not just the start page.
    writeFile(m_site + "/index.html",
              "<html><head><meta name=\"keywords\" content=\"k\"><meta name=\"Author\" content=\"ann\"></head>"
              "<body><a href=\"b.html\">b</a></body></html>\n");
    writeFile(m_site + "/b.html", "<meta name=\"keywords\" content=\"x\"><meta name=\"description\" content=\"d\">\n");
    CProject project;
    QVERIFY(project.createFromFile((m_site + "/index.html").toStdString()));
    const std::vector<std::string> names = collectMetaNames(project.scanner());
    // Both pages have keywords, which is listed once. Author keeps its capital, and the names come
    // out sorted.
    QCOMPARE(names, (std::vector<std::string>{"Author", "description", "keywords"}));

    // Stands for an earlier session that ended on the Meta tab. It has to be written before the
    // dialog is built, which reads it on opening.
    QVERIFY(IniFile(m_profile.toStdString()).writeInt("find-replace", "lasttab", 2));
    FindReplaceDialog::Setup s = setup(false);
    s.metaNames = names;
    FindReplaceDialog dialog(s);
    QCOMPARE(dialog.tabs()->currentIndex(), 2);
    QCOMPARE(dialog.activePage(), FindPage::Meta);
    QCOMPARE(items(dialog.metaPage()->name()), QStringList({"Author", "description", "keywords"}));
    QCOMPARE(items(dialog.metaPage()->replacementName()), items(dialog.metaPage()->name()));
    dialog.show();
    // focusWidget() names the child that has or would get the focus, so the check holds even if
    // the window system does not activate the dialog.
    QCOMPARE(dialog.focusWidget(), dialog.metaPage()->name());
}

void FindReplaceTest::optionsFollowFromPageToPage() {
    FindReplaceDialog dialog(setup(false));
    // Options are set on one page and read on another after the tab change, which is the moment
    // they are carried over.
    dialog.textPage()->matchCaseBox()->setChecked(true);
    dialog.textPage()->scopeList()->setCurrentIndex(1);
    dialog.tabs()->setCurrentIndex(1);
    QVERIFY(dialog.tagPage()->matchCaseBox()->isChecked());
    QCOMPARE(dialog.tagPage()->scopeList()->currentIndex(), 1);
    // Set on the second page, so that the options on the third come from two different pages.
    dialog.tagPage()->wholeWordsBox()->setChecked(true);
    dialog.tabs()->setCurrentIndex(2);
    // Match case and whole words were switched on along the way and scope 1 was chosen. The single
    // false is pattern matching, the one box left alone.
    const FindPageOptions want{true, false, true, 1};
    QCOMPARE(dialog.metaPage()->options(), want);
    // The Text page was left before whole words was ticked, so the options reach pages visited
    // earlier as well as the one being opened.
    QCOMPARE(dialog.textPage()->options(), want);
    // Empty Meta fields are accepted with this scope, so the search goes ahead and the options are
    // stored, with 2 as the last tab.
    dialog.metaPage()->findButton()->click();
    const IniFile profile(m_profile.toStdString());
    QCOMPARE(profile.getInt("find-replace", "matchcase", -1), 1);
    QCOMPARE(profile.getInt("find-replace", "wholeword", -1), 1);
    QCOMPARE(profile.getInt("find-replace", "usepattern", -1), 0);
    QCOMPARE(profile.getInt("find-replace", "searchscope", -1), 1);
    QCOMPARE(profile.getInt("find-replace", "lasttab", -1), 2);
}

void FindReplaceTest::resultsRowsAndEditFile() {
    FindRequest request;
    request.find.text = "old";
    request.replace.text = "new";
    // The hits carry no file record, just a path and a count, which is enough for the rows and for
    // Edit File. Two lie below the site folder and one outside it.
    const std::vector<FindHit> hits = {
        {nullptr, m_site.toStdString() + "/a.html", 3},
        {nullptr, m_site.toStdString() + "/sub/b.html", 1},
        {nullptr, "/elsewhere/c.html", 12},
    };
    {
        FindResultsDialog find(request, hits, m_site);
        QCOMPARE(find.windowTitle(), QString("Find Results"));
        QCOMPARE(find.findDisplay()->text(), QString("TEXT=old"));
        QVERIFY(find.replaceDisplay()->isHidden());
        QVERIFY(find.replaceAllButton()->isHidden());
        QVERIFY(find.editFileButton()->isHidden());
        QCOMPARE(find.list()->headerItem()->text(0), QString("Filename"));
        QCOMPARE(find.list()->headerItem()->text(1), QString("Number of occurrences"));
        // Paths below the site are shown relative to it; the one outside keeps its full path.
        QCOMPARE(column(find.list(), 0), QStringList({"a.html", "sub/b.html", "/elsewhere/c.html"}));
        QCOMPARE(column(find.list(), 1), QStringList({"3", "1", "12"}));
        // 3 + 1 + 12 occurrences over the three rows.
        QCOMPARE(find.summary()->text(), QString("16 occurrences in 3 pages."));
        find.pocketButton()->click();
        QCOMPARE(find.result(), int(FindResultsDialog::SaveInPocket));
    }

    request.replaceMode = true;
    FindResultsDialog dialog(request, hits, m_site + "/");
    std::vector<FindRequest> routed;
    // With a route set, Edit File hands over a request and no editor is started. The lambda refers
    // to routed, which is declared before it and has to live as long as the dialog is used.
    dialog.setEditorRoute([&routed](const FindRequest& r) { routed.push_back(r); });
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Find and Replace Results"));
    QCOMPARE(dialog.replaceLabel()->text(), QString("Replace with:"));
    QCOMPARE(dialog.replaceDisplay()->text(), QString("TEXT=new"));
    QCOMPARE(dialog.replaceAllButton()->text(), QString("&Replace All..."));
    QCOMPARE(dialog.editFileButton()->text(), QString("&Edit File..."));
    QCOMPARE(dialog.pocketButton()->text(), QString("&Save in Pocket"));
    QVERIFY(!dialog.editFileButton()->isEnabled());
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
    // The button is not enabled at once on selection, hence the polling check.
    QTRY_VERIFY(dialog.editFileButton()->isEnabled());
    // Clears the selection but leaves the current row in place; the first click below goes by that
    // row.
    dialog.list()->clearSelection();
    // Two timer intervals give the dialog time to look at the selection again, so the next check
    // would catch the button being switched off.
    QTest::qWait(FindResultsDialog::kEditFileTimerInterval * 2);
    QVERIFY(dialog.editFileButton()->isEnabled());
    // With no row selected the focused one is taken.
    dialog.editFileButton()->click();
    // setSelected() does not move the current row, which is still row 1. The second request names
    // row 2, so a selected row goes before the focused one.
    dialog.list()->topLevelItem(2)->setSelected(true);
    dialog.editFileButton()->click();
    QCOMPARE(routed.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(routed[0].fileName), m_site + "/sub/b.html");
    QCOMPARE(routed[1].fileName, std::string("/elsewhere/c.html"));
    // The request repeats the search with its texts and adds the file name, marked to be run again
    // in the editor.
    QVERIFY(routed[0].rerunInEditor);
    QCOMPARE(routed[0].find.text, std::string("old"));
    QVERIFY(dialog.isVisible());

    // Replace All asks first; No leaves the dialog open.
    QString asked;
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        // Registered anew on each pass, because a handler acts once and then deletes its timer.
        whenShown<QMessageBox>([&asked, answer](QMessageBox* box) {
            asked = box->text();
            // Both buttons are offered; a box without them fails below.
            if (box->button(QMessageBox::Yes) && box->button(QMessageBox::No)) box->button(answer)->click();
            else box->reject();
        });
        // Returns only after the box has been answered, so asked is filled by the time it is
        // compared.
        dialog.replaceAllButton()->click();
        QCOMPARE(asked, QString("Are you sure that you want to replace ALL occurrences in ALL files?"));
        QCOMPARE(dialog.isVisible(), answer == QMessageBox::No);
    }
    QCOMPARE(dialog.result(), int(FindResultsDialog::ReplaceAll));
}

void FindReplaceTest::previewShowsEachOccurrence() {
    writeFile(m_site + "/p.html",
              "<html><body>\n<p title=\"old\">an old road</p>\n<p>the old,\nold town</p>\n</body></html>\n");
    FindRequest request;
    request.find.text = "old";
    request.replace.text = "new";
    request.replaceMode = true;
    // The count of 3 is passed in by the test. The preview below searches the page on its own and
    // has to arrive at the same number.
    FindResultsDialog dialog(request, {{nullptr, (m_site + "/p.html").toStdString(), 3}}, m_site);
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));
    QCOMPARE(column(dialog.preview(), 0), QStringList({"2", "3", "3"}));
    // In replace mode each row builds on the one before: the third begins with "the new, old town"
    // since the second has already turned the first old into new. The line break within the
    // paragraph is shown as a space.
    QCOMPARE(column(dialog.preview(), 1), QStringList({"an old road", "the old, old town", "the new, old town"}));
    QCOMPARE(column(dialog.preview(), 2), QStringList({"an new road", "the new, old town", "the new, new town"}));
    QCOMPARE(dialog.summary()->text(), QString("3 occurrences in 1 page will change."));
    // A Find shows each occurrence as the page reads.
    request.replaceMode = false;
    FindResultsDialog find(request, {{nullptr, (m_site + "/p.html").toStdString(), 3}}, m_site);
    find.list()->setCurrentItem(find.list()->topLevelItem(0));
    // Without a replacement nothing accumulates, so both rows of the second paragraph read the
    // same.
    QCOMPARE(column(find.preview(), 1), QStringList({"an old road", "the old, old town", "the old, old town"}));
    QVERIFY(find.preview()->isColumnHidden(2));
    QCOMPARE(find.summary()->text(), QString("3 occurrences in 1 page."));
    // Nothing was written.
    QVERIFY(readAll(m_site + "/p.html").contains("an old road"));
}

// Builds the window from the test's own profile, so no settings of the user's come from another
// one. Calling it twice in a test gives two windows sharing that profile, much as two sessions
// would.
std::unique_ptr<CMainFrame> FindReplaceTest::frame() {
    IniFile profile(m_profile.toStdString());
    (void)profile.writeString("application", "directory", m_appDir.toStdString());
    const Environment env = processEnvironment();
    // The last argument receives messages from loading the settings; they are dropped here, as
    // these tests are not about them.
    const LoadedSettings loaded = loadAppSettings(profile, m_appDir.toStdString(), env, [](const std::string&) {});
    auto f = std::make_unique<CMainFrame>(loaded, loadViewFlags(profile), m_profile, QString());
    // From here on, messages and questions of the window are recorded in m_prompt and do not open
    // a box that would wait for a click.
    f->setPrompt(&m_prompt);
    return f;
}

// Find through the window: nothing found says so; found pages go to a
// pocket named after the query.
void FindReplaceTest::findToPocketOrNothingFound() {
    writeFile(m_site + "/index.html", "<a href=\"b.html\">the old mill</a>\n");
    writeFile(m_site + "/b.html", "<p>old and OLD</p>\n");
    auto f = frame();
    QVERIFY(f->newProjectFromFile(m_site + "/index.html"));
    QVERIFY(f->action(cmd::Find)->isEnabled());
    QVERIFY(f->action(cmd::Replace)->isEnabled());
    // Nothing has been replaced yet, so there is nothing to undo.
    QVERIFY(!f->action(cmd::UndoReplace)->isEnabled());
    const struct {
        const char* query;
        int command;
    } runs[] = {{"missing", cmd::Find}, {"old", cmd::Find}, {"old", cmd::Replace}};
    QList<QStringList> counts;
    for (const auto& run : runs) {
        // The query pointer is copied into the handler, which runs later, from within
        // runCommand().
        whenShown<FindReplaceDialog>([query = run.query](FindReplaceDialog* d) {
            type(d->textPage()->findText(), query);
            // Typed in both modes, though the field is hidden for Find. The first pocket's name
            // below shows that a Find ignores it.
            type(d->textPage()->replaceText(), "new");
            d->textPage()->scopeList()->setCurrentIndex(2);
            d->textPage()->matchCaseBox()->setChecked(true);
            d->textPage()->findButton()->click();
        });
        // The search for missing opens no results dialog. A handler registered for it would keep
        // polling and act on the next run's dialog in addition to that run's own.
        if (QString(run.query) == "old") {
            whenShown<FindResultsDialog>([&counts](FindResultsDialog* r) {
                counts << column(r->list(), 1);
                r->pocketButton()->click();
            });
        }
        f->runCommand(run.command);
    }
    // Two lists, because the first run found nothing. In b.html "old and OLD" counts once, since
    // case is matched.
    QCOMPARE(counts, QList<QStringList>({{"1", "1"}, {"1", "1"}}));
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].text),
             QString("Could not find any files for search :\nTEXT=missing"));
    CProject* project = f->project();
    QCOMPARE(project->pockets().size(), std::size_t(2));
    const Pocket& found = *project->pockets().front();
    QCOMPARE(found.name(), std::string("Find TEXT=old"));
    QCOMPARE(found.count(), std::size_t(2));
    // A plain Find leaves just the files in the pocket. The entries saved from Replace, checked
    // below, carry a command as well.
    for (const PocketEntry& e : found.entries()) QVERIFY(!e.command);
    const Pocket& replaced = *project->pockets().back();
    QCOMPARE(replaced.name(), std::string("Find TEXT=old Replace with TEXT=new"));
    QCOMPARE(replaced.count(), std::size_t(2));
    for (const PocketEntry& e : replaced.entries())
        QCOMPARE(e.command.value_or(""), std::string("0 0 1 1 1 FIND_TEXT old\"new\""));
    // Saving a Replace to a pocket keeps it for later and changes no page, so there is still
    // nothing to undo.
    QVERIFY(!f->replaceUndo().available());
}

// A site copied with its project (cp -a) is the copy's project when opened
// there: Replace All rewrites the copy's pages and leaves the original's
// bytes alone.
void FindReplaceTest::replaceOnACopiedSiteWritesOnlyTheCopy() {
    const QByteArray a = "<html><body>An old day.<a href=\"b.html\">b</a></body></html>\n";
    const QByteArray b = "<p>old ways</p>\n";
    writeFile(m_site + "/index.html", a);
    writeFile(m_site + "/b.html", b);
    {
        // The first window creates the project and is closed again, so that index.wsp and
        // index.wsm are on disk before the folder is copied.
        auto f = frame();
        QVERIFY(f->newProjectFromFile(m_site + "/index.html"));
        f->close();
    }
    const QString copy = m_dir->path() + "/site2";
    // The -a option keeps times and modes, so the copied project files look just like the
    // originals. The quotes guard against blanks in the temporary path.
    QCOMPARE(std::system(("cp -a '" + m_site + "' '" + copy + "'").toUtf8().constData()), 0);
    // Taken after the first window has closed and before the second one opens, so any later
    // difference comes from work on the copy.
    const QByteArray wsp = readAll(m_site + "/index.wsp"), wsm = readAll(m_site + "/index.wsm");

    auto f = frame();
    QVERIFY(f->openProject(copy + "/index.wsp"));
    whenShown<FindReplaceDialog>([](FindReplaceDialog* d) {
        type(d->textPage()->findText(), "old");
        type(d->textPage()->replaceText(), "new");
        d->textPage()->scopeList()->setCurrentIndex(1);
        d->textPage()->findButton()->click();
    });
    QStringList rows;
    whenShown<FindResultsDialog>([&rows](FindResultsDialog* r) {
        rows = column(r->list(), 0);
        // Registered from within the results handler, just before the click that opens the box and
        // then waits for it.
        whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        r->replaceAllButton()->click();
    });
    f->runCommand(cmd::Replace);
    QCOMPARE(rows, QStringList({"b.html", "index.html"}));
    // replace() on a QByteArray changes the object itself, so it is given a copy; a is needed
    // unchanged for the comparison with the original site.
    QCOMPARE(readAll(copy + "/index.html"), QByteArray(a).replace("old", "new"));
    QCOMPARE(readAll(copy + "/b.html"), QByteArray(b).replace("old", "new"));
    // Closed before the comparison, so that anything the window writes on closing is covered too.
    f->close();
    QCOMPARE(readAll(m_site + "/index.html"), a);
    QCOMPARE(readAll(m_site + "/b.html"), b);
    QCOMPARE(readAll(m_site + "/index.wsp"), wsp);
    QCOMPARE(readAll(m_site + "/index.wsm"), wsm);
}

// Replace via the dialog rewrites only the matches; Undo Replace puts the
// bytes back, except on a page edited since, which it names.
void FindReplaceTest::replaceThenUndoThroughTheWindow() {
    // The page mixes text that must change with text that must not: Old in the title differs in
    // case, and the class value is an attribute. The line ends are CR LF and have to survive.
    const QByteArray a =
        "<html><head><title>Old</title></head>\r\n<body class=\"old\">An old day, old ways.\r\n"
        "<a href=\"b.html\">b</a> <a href=\"c.html\">c</a></body></html>\r\n";
    const QByteArray b = "<p>bold <b>old</b></p><!-- old -->\n<a href=\"index.html\">home</a>\n";
    const QByteArray c = "<p>nothing here</p>\n";
    writeFile(m_site + "/index.html", a);
    writeFile(m_site + "/b.html", b);
    writeFile(m_site + "/c.html", c);
    // The expected bytes are made by changing the body text alone. Comparing whole files then
    // shows that nothing around the matches was touched.
    const QByteArray aAfter = QByteArray(a).replace("An old day, old ways", "An new day, new ways");
    // Whole words is off, so bold becomes bnew. The old inside the HTML comment is no page text
    // and stays.
    const QByteArray bAfter = QByteArray(b).replace("bold <b>old</b>", "bnew <b>new</b>");

    auto f = frame();
    QVERIFY(f->newProjectFromFile(m_site + "/index.html"));
    QStringList rows;
    // Registers both handlers again on each call, since they act once, and only then runs the
    // command, which does not return until the dialogs are done.
    const auto replace = [&f, &rows] {
        whenShown<FindReplaceDialog>([](FindReplaceDialog* d) {
            QCOMPARE(d->windowTitle(), QString("Replace"));
            type(d->textPage()->findText(), "old");
            type(d->textPage()->replaceText(), "new");
            d->textPage()->matchCaseBox()->setChecked(true);
            d->textPage()->scopeList()->setCurrentIndex(1);
            d->textPage()->findButton()->click();
        });
        whenShown<FindResultsDialog>([&rows](FindResultsDialog* r) {
            rows = column(r->list(), 0);
            whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            r->replaceAllButton()->click();
        });
        f->runCommand(cmd::Replace);
    };

    replace();
    // c.html is part of the site but has no match, so it gets no row.
    QCOMPARE(rows, QStringList({"b.html", "index.html"}));
    QCOMPARE(readAll(m_site + "/index.html"), aAfter);
    QCOMPARE(readAll(m_site + "/b.html"), bAfter);
    QCOMPARE(readAll(m_site + "/c.html"), c);
    // The project still finds its record for a page that was rewritten.
    QVERIFY(f->project() && f->project()->recordForKey((m_site + "/b.html").toStdString()));
    QVERIFY(f->action(cmd::UndoReplace)->isEnabled());
    QCOMPARE(m_prompt.messages.size(), std::size_t(0));
    // The link map was saved: the replace's journal and temporary files are gone.
    QCOMPARE(strays(m_dir->path()), QStringList());

    // Puts both pages back byte for byte, CR LF included, and uses up the undo: the command is
    // disabled afterwards.
    f->runCommand(cmd::UndoReplace);
    QCOMPARE(readAll(m_site + "/index.html"), a);
    QCOMPARE(readAll(m_site + "/b.html"), b);
    QVERIFY(!f->action(cmd::UndoReplace)->isEnabled());
    QCOMPARE(m_prompt.messages.size(), std::size_t(0));

    replace();
    QCOMPARE(readAll(m_site + "/b.html"), bAfter);
    const QByteArray edited = bAfter + "<p>edited later</p>\n";
    // The page now differs from what the replace wrote. Restoring the old bytes would lose this
    // later edit, so Undo has to leave the page alone.
    writeFile(m_site + "/b.html", edited);
    f->runCommand(cmd::UndoReplace);
    // The edited page does not hold up the other one: index.html is restored all the same, and the
    // one message names b.html only.
    QCOMPARE(readAll(m_site + "/index.html"), a);
    QCOMPARE(readAll(m_site + "/b.html"), edited);
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].text),
             "These pages changed after the replace and were not restored:\n" + m_site + "/b.html");

    // Closing the project lets go of what a replace kept.
    replace();
    // The last undo gave index.html its old text back, so this replace had a page to change.
    // b.html already reads new where the search looks.
    QVERIFY(f->replaceUndo().available());
    f->closeProject();
    QVERIFY(!f->replaceUndo().available());
}

// Replace All through the window as one transaction: a page the system
// will not let us write leaves every page as it was and is named with the
// reason; a link map that cannot be saved after every page was replaced
// says so and keeps the journal, and the next open finishes the replace by
// mapping the site afresh.
void FindReplaceTest::replaceAllIsAllOrNothing_data() {
    QTest::addColumn<QString>("refused");  // below the site
    QTest::addColumn<bool>("replaced");
    // Here refused is the name the test makes unwritable, and replaced says whether the pages are
    // expected to change in spite of it.
    QTest::newRow("refused page") << "b.html" << false;
    QTest::newRow("immutable link map") << "index.wsm" << true;
}

void FindReplaceTest::replaceAllIsAllOrNothing() {
    QFETCH(QString, refused);
    QFETCH(bool, replaced);
    if (replaced && ::geteuid() != 0)
        QSKIP("a read-only link map is still renamed over; only an immutable one refuses");
    const QByteArray a = "<p>old one</p><a href=\"b.html\">b</a>\n";
    const QByteArray b = "<p>old two</p>\n";
    writeFile(m_site + "/index.html", a);
    writeFile(m_site + "/b.html", b);
    const QString project = m_site + "/index.wsp";
    auto f = frame();
    // The project is created while everything can still be written, so the link map file exists
    // before it is made to refuse.
    QVERIFY(f->newProjectFromFile(m_site + "/index.html"));
    {
        // The refusal lasts for this block. It has to be over before the project is reopened
        // further down, where the link map must be written again.
        test::WriteRefusal refusal((m_site + "/" + refused).toStdString());
        // Where the system cannot be made to refuse the write, the test would prove nothing, so it
        // is skipped.
        if (!refusal.active()) QSKIP(test::WriteRefusal::kSkipReason);
        whenShown<FindReplaceDialog>([](FindReplaceDialog* d) {
            type(d->textPage()->findText(), "old");
            type(d->textPage()->replaceText(), "new");
            d->textPage()->scopeList()->setCurrentIndex(1);
            d->textPage()->findButton()->click();
        });
        whenShown<FindResultsDialog>([](FindResultsDialog* r) {
            whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            r->replaceAllButton()->click();
        });
        f->runCommand(cmd::Replace);
    }
    QStringList texts;
    for (const auto& m : m_prompt.messages) texts << QString::fromStdString(m.text);
    if (!replaced) {
        QCOMPARE(texts.size(), 1);
        // What follows "open: " is the system's reason; its wording is left open and not compared.
        QVERIFY2(texts[0].startsWith("Could not write file.\n" + m_site + "/b.html: open: "), qPrintable(texts[0]));
        QVERIFY2(texts[0].endsWith("Nothing was changed: no page was replaced."), qPrintable(texts[0]));
        QCOMPARE(readAll(m_site + "/index.html"), a);
        // b.html could not have changed anyway. index.html, checked above, is the page that shows
        // the others were held back along with it.
        QCOMPARE(readAll(m_site + "/b.html"), b);
        QVERIFY(!f->action(cmd::UndoReplace)->isEnabled());
        QCOMPARE(strays(m_dir->path()), QStringList());
        return;
    }
    QVERIFY2(texts.join("\n").contains("Could not write out the link map file \"" + m_site + "/index.wsm\""),
             qPrintable(texts.join("\n")));
    // Two things are reported: the link map file that failed, and what that means for the replace
    // just done.
    QVERIFY(texts.contains(qs(find_command_text::kLinkMapNotSaved)));
    QCOMPARE(readAll(m_site + "/b.html"), QByteArray("<p>new two</p>\n"));
    // The journal stays beside the project file and is what the next open works from.
    QVERIFY(QFile::exists(project + ".journal"));
    // The pages themselves were replaced, so they can still be undone although the link map was
    // not saved.
    QVERIFY(f->action(cmd::UndoReplace)->isEnabled());

    // Cleared so that the last message read below belongs to the reopening and not to the replace.
    m_prompt.messages.clear();
    QVERIFY(f->openProject(project));
    QVERIFY(!m_prompt.messages.empty());
    QVERIFY2(qs(m_prompt.messages.back().text).contains("It has been finished, and the link map is made afresh."),
             m_prompt.messages.back().text.c_str());
    // Once the replace has been finished, neither its journal nor a temporary file is left behind.
    QCOMPARE(strays(m_dir->path()), QStringList());
}

// A Latin-1 page whose script would need a character Latin-1 has no byte
// for cannot take the text: the preview says so, and Replace All changes
// no page and names that one with the reason.
void FindReplaceTest::replaceAllRefusesAPageThatCannotTakeTheText() {
    const QByteArray a = "<meta charset=\"utf-8\"><p>old one</p><a href=\"b.html\">b</a>\n";
    // The byte E9 is é in Latin-1 and would not be valid UTF-8 in this place. The match sits
    // inside a script, where HTML does not read character references, so the euro sign cannot be
    // written as one.
    const QByteArray b = "<meta charset=\"iso-8859-1\"><p>caf\xE9</p><script>var s = \"old\";</script>\n";
    writeFile(m_site + "/index.html", a);
    writeFile(m_site + "/b.html", b);
    auto f = frame();
    QVERIFY(f->newProjectFromFile(m_site + "/index.html"));
    QStringList previewed;
    whenShown<FindReplaceDialog>([](FindReplaceDialog* d) {
        type(d->textPage()->findText(), "old");
        // Key clicks spell ASCII only: the euro sign is typed as text.
        QWidget* with = d->textPage()->replaceText();
        type(with, "new ");
        auto* edit = qobject_cast<QLineEdit*>(with);
        // The field may be a combo box or a line edit, as in type(). The euro sign goes in at the
        // cursor, which stands after "new ", so the whole replacement is "new €".
        if (auto* combo = qobject_cast<QComboBox*>(with)) edit = combo->lineEdit();
        QVERIFY(edit);
        edit->insert(QString::fromUtf8("\xE2\x82\xAC"));
        d->textPage()->scopeList()->setCurrentIndex(1);
        d->textPage()->findButton()->click();
    });
    whenShown<FindResultsDialog>([&previewed](FindResultsDialog* r) {
        // The row is looked up by name, so the test does not depend on the order of the list. The
        // preview can be read as soon as the row is current.
        for (int i = 0; i < r->list()->topLevelItemCount(); ++i) {
            if (r->list()->topLevelItem(i)->text(0) != "b.html") continue;
            r->list()->setCurrentItem(r->list()->topLevelItem(i));
            previewed = column(r->preview(), 1);
        }
        // Replace All is confirmed in spite of the preview's warning, to see that the command
        // itself refuses as well.
        whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        r->replaceAllButton()->click();
    });
    f->runCommand(cmd::Replace);
    QVERIFY2(!previewed.isEmpty() && previewed.last().startsWith("This page cannot take the text: "),
             qPrintable(previewed.join("\n")));
    QStringList texts;
    for (const auto& m : m_prompt.messages) texts << QString::fromStdString(m.text);
    QCOMPARE(texts.size(), 1);
    // The message gives the page, the character and the place it cannot go, so the user can tell
    // what to change.
    QVERIFY2(texts[0].startsWith("Could not write file.\n" + m_site + "/b.html: \"" +
                                 QString::fromUtf8("\xE2\x82\xAC") + "\" cannot be written inside <script>"),
             qPrintable(texts[0]));
    QVERIFY2(texts[0].endsWith("Nothing was changed: no page was replaced."), qPrintable(texts[0]));
    // This page is UTF-8 and could have taken the euro sign; it stays as it was because its
    // companion could not.
    QCOMPARE(readAll(m_site + "/index.html"), a);
    QCOMPARE(readAll(m_site + "/b.html"), b);
    QVERIFY(!f->action(cmd::UndoReplace)->isEnabled());
    QCOMPARE(strays(m_dir->path()), QStringList());
}

void FindReplaceTest::pocketCommandsGoToTheEditorRoute() {
    writeFile(m_site + "/index.html", "<p>old</p>\n");
    (void)IniFile(m_profile.toStdString()).writeString("application", "html_editor", "/no/such/editor");
    auto f = frame();
    QVERIFY(f->newProjectFromFile(m_site + "/index.html"));
    // A borrowed pointer: the record belongs to the project and is used below while that project
    // is open.
    SiteFile* record = f->project()->recordForKey((m_site + "/index.html").toStdString());
    QVERIFY(record);
    // This command is well formed, so it gets as far as looking for the editor, which the profile
    // points at a path that does not exist.
    f->runPocketCommand(record, "0 0 1 1 1 FIND_TEXT old\"null\"");
    // Differs from the one above in its keyword alone and is turned down as invalid, with no
    // second message about the editor.
    f->runPocketCommand(record, "0 0 1 1 1 FIND_WHATEVER old\"null\"");
    QCOMPARE(m_prompt.messages.size(), std::size_t(2));
    QCOMPARE(qs(m_prompt.messages[0].text), qs(find_command_text::kEditorNotFound));
    QCOMPARE(qs(m_prompt.messages[1].text), QString("Internal Error : Invalid pocket command"));

    // Enter on a pocket entry with a command runs it; one without does nothing.
    f->project()->createPocket(
        "Find TEXT=old Replace with TEXT=new",
        std::vector<CProject::RecordCommand>{{record, "0 0 1 1 1 FIND_TEXT old\"new\""}, {record, std::nullopt}});
    QTreeWidgetItem* pocketItem = f->pocketView()->topLevelItem(0);
    QVERIFY(pocketItem && pocketItem->childCount() == 2);
    // The entry without a command goes first. Had it done anything, the message count below would
    // come to more than three.
    for (int i : {1, 0}) {
        f->pocketView()->setCurrentItem(pocketItem->child(i));
        QTest::keyClick(f->pocketView(), Qt::Key_Return);
    }
    QCOMPARE(m_prompt.messages.size(), std::size_t(3));
    QCOMPARE(qs(m_prompt.messages[2].text), qs(find_command_text::kEditorNotFound));

    std::vector<FindRequest> routed;
    // Calls the function with a route of its own, without a window or record: the file name is
    // passed as text and the parsed request lands in routed.
    runPocketCommand(m_prompt, "1 0 0 1 1 FIND_TAG font\"\"\"span\"null\"null\"", "/x/p.html",
                     [&routed](const FindRequest& r) { routed.push_back(r); });
    QCOMPARE(routed.size(), std::size_t(1));
    QCOMPARE(routed[0].kind, FindKind::Tag);
    QCOMPARE(routed[0].fileName, std::string("/x/p.html"));
    // The command's second quoted part, span, arrives as the replacement element.
    QCOMPARE(routed[0].replace.element, std::string("span"));
}

QTEST_MAIN(FindReplaceTest)
#include "FindReplace_test.moc"
