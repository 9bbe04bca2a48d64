// The Tree View and its lazy link model on real mapped sites: small
// hand-written ones for the listing rules, generated ones (with the link
// forms real sites use) checked against a plain breadth-first build, and
// the view's hints, selection, menu and kept state.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <functional>
#include <unordered_set>

#include "common/PrivateHome.h"
#include "project/FileKinds.h"
#include "project/SiteFile.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"
#include "views/CTreeLinkView.h"
#include "views/LinkTreeModel.h"
#include "views/RepeatedNamesSite.h"
#include "views/WebViewTestSite.h"
#include "weblib/WebDocument.h"
#include "weblib/WebLink.h"
#include "weblib/WebScanner.h"

using namespace corvell;

namespace {

// Hands the project's hints to the view and keeps them.
class Forwarder : public ViewNotifier {
public:
    // The hint is kept before it is handed on, so whatever the view announces while it handles
    // this one comes later in the list.
    void updateAllViews(ViewHint hint, const HintArgument& argument) override {
        hints.emplace_back(hint, argument);
        if (view) view->onUpdate(hint, argument);
    }
    // Not owned. It stays null until a test sets it, and then hints are only recorded.
    CTreeLinkView* view = nullptr;
    // Tests clear this before a step to count just the hints that step causes. A SiteFile pointer
    // kept in an argument does not outlive a remap.
    std::vector<std::pair<ViewHint, HintArgument>> hints;
};

// Takes the part of the record's key after the last slash and not the displayed label, so the text
// is the same whether the model shows file names or titles.
QString name(const QModelIndex& index) { return index.data(LinkTreeModel::kRecordKeyRole).toString().section('/', -1); }

// The whole tree as text, every branch made: "index.html(a.html,b.html)".
QString modelText(LinkTreeModel& model, const QModelIndex& index) {
    QString text = name(index);
    // A branch that has not been opened reports no rows, so it has to be fetched before its rows
    // are counted. The recursion ends even on sites with loops, because only one listing of a
    // record has rows under it.
    if (model.canFetchMore(index)) model.fetchMore(index);
    const int rows = model.rowCount(index);
    // A leaf is written without brackets, so a page without links and a repeated listing of a page
    // with links read alike.
    if (rows == 0) return text;
    QStringList children;
    for (int row = 0; row < rows; ++row) children << modelText(model, model.index(row, 0, index));
    return text + "(" + children.join(",") + ")";
}

// An empty model has no first row to start from and gives an empty string, which is also what
// referenceText() gives without a home record.
QString modelText(LinkTreeModel& model) { return model.isEmpty() ? QString() : modelText(model, model.index(0, 0)); }

// The tree made all at once, item by item in breadth-first order, each
// record's links listed under the first of its items taken from the queue.
QString referenceText(const CProject& project, const LinkTreeOptions& options) {
    // Children are kept as positions in items and not as pointers, because items grows during the
    // walk and may move its elements.
    struct Item {
        SiteFile* record;
        std::vector<std::size_t> children;
    };
    std::vector<Item> items;
    SiteFile* home = project.recordForURL(URL(project.homePage()));
    if (!home) return {};
    items.push_back({home, {}});
    std::deque<std::size_t> queue{0};
    // Holds records and not items: once one listing of a record has been given its links, later
    // listings of it stay leaves.
    std::unordered_set<const SiteFile*> expanded;
    while (!queue.empty()) {
        const std::size_t at = queue.front();
        queue.pop_front();
        SiteFile* record = items[at].record;
        // The first item of a record to leave the queue gets the links. Say index links to b and
        // c, and b links to c. The queue holds index's b and c; handling b adds a second c behind
        // them. Index's own c is taken first and gets the links, and the one under b is skipped
        // here.
        if (!expanded.insert(record).second) continue;
        // The scanner's document is preferred and the record's own is the fallback. With neither,
        // the item stays a leaf, and the record already counts as expanded, so no later listing
        // tries again.
        WebDocumentPtr document = project.scanner().findDocument(record->url());
        if (!document) document = record->document();
        if (!document) continue;
        // Made afresh for each page, so switching duplicates off removes a repeat under the same
        // page but leaves the same target listed under other pages.
        std::unordered_set<const SiteFile*> under;
        for (const WebLinkPtr& link : document->getOutgoingLinks()) {
            if (!link || !link->getURL().isValid()) continue;
            SiteFile* target = project.recordForURL(link->getURL());
            // A target without a record is left out. A missing page does have one, so broken links
            // still appear in the tree.
            if (!target) continue;
            // A hidden target gets no item and never enters the queue, so pages reachable only
            // through it vanish as well.
            if (!options.fullView && !shownInMinimalView(*target, options.minimalMimeTypes)) continue;
            // The order of the conditions matters: insert() runs only with duplicates off, and its
            // result tells whether the target was already listed under this page.
            if (!options.showDuplicates && !under.insert(target).second) continue;
            items.push_back({target, {}});
            // items[at] is looked up again after the push_back, which may have moved the elements.
            // A reference taken before the loop would not survive it.
            items[at].children.push_back(items.size() - 1);
            // This only keeps the queue short, since the check at the top of the loop would skip
            // such an item anyway. A page that links to itself is already in expanded here, so its
            // second listing stays a leaf.
            if (!expanded.contains(target)) queue.push_back(items.size() - 1);
        }
    }
    // Held in a std::function so that the lambda can call itself by name. It always ends, because
    // a child is added after its parent and so has a higher position.
    std::function<QString(std::size_t)> text = [&](std::size_t i) {
        QString t = QString::fromStdString(items[i].record->key()).section('/', -1);
        if (items[i].children.empty()) return t;
        QStringList parts;
        for (std::size_t c : items[i].children) parts << text(c);
        return t + "(" + parts.join(",") + ")";
    };
    return text(0);
}

// Without types, the minimal view filters nothing; the types count only when full is false.
LinkTreeOptions options(bool duplicates, bool full, std::vector<std::string> types = {}) {
    LinkTreeOptions o;
    o.showDuplicates = duplicates;
    o.fullView = full;
    o.minimalMimeTypes = std::move(types);
    return o;
}

}  // namespace

// The tests work at two levels. Some build a LinkTreeModel directly and compare its text with a
// literal or with referenceText(). The others drive a CTreeLinkView, sending hints by hand through
// onUpdate() or letting the project send them through a Forwarder. Tests that need a profile use a
// file name of their own under the shared home, so they do not read each other's settings.
class TreeLinkViewTest : public QObject {
    Q_OBJECT
    test::PrivateHome m_home;

private slots:
    // The listing rules on small sites; every branch is made.
    void listings_data() {
        // Each string is a page to write: its name, an equals sign, then its links separated by
        // spaces. Nothing after the sign makes a page without links.
        QTest::addColumn<QStringList>("files");  // "name=link link ..."
        QTest::addColumn<bool>("duplicates");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("minimal");  // one MIME type or none
        QTest::addColumn<QString>("tree");
        const QStringList twice{"index.html=b.html b.html", "b.html="};
        QTest::newRow("a link twice, duplicates on") << twice << true << true << ""
                                                     << "index.html(b.html,b.html)";
        QTest::newRow("a link twice, duplicates off") << twice << false << true << ""
                                                      << "index.html(b.html)";
        // c.html is linked from both index.html and b.html. The listing under b.html comes first
        // when the tree is read downwards, but the walk goes level by level and reaches the one
        // under index.html first, so d.html hangs there.
        const QStringList shared{"index.html=b.html c.html", "b.html=c.html", "c.html=d.html", "d.html="};
        QTest::newRow("links under the first listing only") << shared << true << true << ""
                                                            << "index.html(b.html(c.html),c.html(d.html))";
        // The second index.html is a leaf because the root already lists its links. In the same
        // way b.html opens under the root but not under itself.
        QTest::newRow("a self link") << QStringList{"index.html=index.html b.html", "b.html=b.html"} << true << true
                                     << ""
                                     << "index.html(index.html,b.html(b.html))";
        QTest::newRow("a loop") << QStringList{"index.html=b.html", "b.html=index.html"} << true << true << ""
                                << "index.html(b.html(index.html))";
        QTest::newRow("a longer loop back to a page met earlier")
            << QStringList{"index.html=a.html", "a.html=b.html", "b.html=c.html", "c.html=a.html index.html"} << true
            << true << ""
            << "index.html(a.html(b.html(c.html(a.html,index.html))))";
        const QStringList mixed{"index.html=b.html d.gif", "b.html=c.gif e.html", "e.html=f.gif"};
        QTest::newRow("full view shows every type") << mixed << true << true << "image/gif"
                                                    << "index.html(b.html(c.gif,e.html(f.gif)),d.gif)";
        // b.html is not an image, so it is hidden and takes c.gif with it, although c.gif has the
        // wanted type. The home page stays as the root whatever its type.
        QTest::newRow("minimal view hides other types with their subtrees") << mixed << true << false << "image/gif"
                                                                            << "index.html(d.gif)";
        QTest::newRow("minimal view without types shows everything") << mixed << true << false << ""
                                                                     << "index.html(b.html(c.gif,e.html(f.gif)),d.gif)";
        // missing.html is never written to disk, yet it keeps its place in link order.
        QTest::newRow("missing targets are listed as broken records")
            << QStringList{"index.html=missing.html b.html", "b.html="} << true << true << ""
            << "index.html(missing.html,b.html)";
    }
    void listings() {
        QFETCH(QStringList, files);
        QFETCH(bool, duplicates);
        QFETCH(bool, full);
        QFETCH(QString, minimal);
        QFETCH(QString, tree);
        test::Site site;
        for (const QString& file : files) {
            const QString fileName = file.section('=', 0, 0);
            // Skipping empty parts matters for an entry such as "d.html=", which would otherwise
            // give the page one link with an empty address.
            const QStringList links = file.section('=', 1).split(' ', Qt::SkipEmptyParts);
            site.write(fileName, fileName.endsWith(".gif") ? QString("GIF89a") : test::page(links));
        }
        // Written for each row so that the pictures named in the mixed rows exist. Where no page
        // links to them they do not show, as the tree only follows links.
        for (const char* gif : {"c.gif", "d.gif", "f.gif"}) site.write(gif, "GIF89a");
        auto project = site.map();
        QVERIFY(project);
        std::vector<std::string> types;
        if (!minimal.isEmpty()) types.push_back(minimal.toStdString());
        LinkTreeModel model;
        const LinkTreeOptions o = options(duplicates, full, types);
        model.build(project.get(), o);
        // Made after the build: the tester fetches rows while it checks a
        // reset, before it counts the reset as over.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(modelText(model), tree);
        // The reference walk is held against the same hand-written text as the model. That lets
        // generatedSites() rely on it where no literal exists.
        QCOMPARE(referenceText(*project, o), tree);
    }

    // Generated sites with cycles, self links and every link form: the lazy
    // model, however it is opened, equals the tree made all at once.
    void generatedSites_data() {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("duplicates");
        QTest::addColumn<bool>("full");
        QTest::newRow("seed 3") << 3 << true << true;
        QTest::newRow("seed 3, no duplicates") << 3 << false << true;
        QTest::newRow("seed 8, minimal view") << 8 << true << false;
        QTest::newRow("seed 8, minimal view, no duplicates") << 8 << false << false;
    }
    void generatedSites() {
        QFETCH(int, seed);
        QFETCH(bool, duplicates);
        QFETCH(bool, full);
        // Declared before the project and the models, so the folder is removed only after they are
        // gone.
        QTemporaryDir dir;
        const QString out = dir.path() + "/site";
        QProcess gen;
        // Needs Python at this path and the script in the source tree. Without them the test fails
        // and is not skipped.
        gen.start("/usr/bin/python3", {CORVELL_SOURCE_DIR "/scripts/gen-site.py", out, "--pages", "120", "--seed",
                                       QString::number(seed), "--broken", "4", "--link-forms"});
        // The limit is in milliseconds, so the generator has one minute.
        QVERIFY(gen.waitForFinished(60000));
        QCOMPARE(gen.exitCode(), 0);
        CProject project;
        QVERIFY(project.createFromFile((out + "/index.html").toStdString()));
        // The types are passed for each row, but they take effect only where full is false.
        const LinkTreeOptions o = options(duplicates, full, {"text/html"});
        const QString want = referenceText(project, o);
        // Each opening bracket is a listing with links under it. Requiring more than 20 keeps the
        // comparisons below from passing on an almost empty tree.
        QVERIFY(want.count('(') > 20);

        LinkTreeModel model;
        model.build(&project, o);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(modelText(model), want);

        // Records looked up first (in reverse key order, so that the walk runs
        // ahead of the opened branches): the walk decides the same listings.
        LinkTreeModel looked;
        // A second model with no branches fetched yet, as the first has been opened completely by
        // modelText().
        looked.build(&project, o);
        std::vector<SiteFile*> records;
        for (const auto& [key, record] : project.records()) records.push_back(record.get());
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            // A record that no listed page leads to, or that the minimal view hides, has no item
            // and gives an invalid index.
            const QModelIndex index = looked.indexForRecord(*it);
            if (!index.isValid()) continue;
            QCOMPARE(looked.recordAt(index), *it);
            // The lookup has to return the listing that owns the record's links, not just any
            // listing of the same record.
            QVERIFY(index.data(LinkTreeModel::kOwnsLinksRole).toBool());
        }
        // The lookups have already made some of the branches. The full text must still match, with
        // no row doubled, lost or out of order.
        QCOMPARE(modelText(looked), want);
    }

    // One listing per record lists its links; every other one has no
    // expand button and no rows.
    void oneOwnerPerRecord() {
        test::Site site;
        // a.html is listed twice here, in rows 0 and 2. Row 0 is met first and owns the links.
        site.write("index.html", test::page({"a.html", "b.html", "a.html"}));
        site.write("a.html", test::page({"b.html", "index.html"}));
        site.write("b.html", test::page({"a.html"}));
        auto project = site.map();
        QVERIFY(project);
        LinkTreeModel model;
        model.build(project.get(), options(true, true));
        // b.html opens under the root and not under a.html, because the root's row for it is one
        // level higher and so is walked earlier.
        QCOMPARE(modelText(model), QString("index.html(a.html(b.html,index.html),b.html(a.html),a.html)"));
        const QModelIndex root = model.index(0, 0);
        QVERIFY(model.hasChildren(model.index(0, 0, root)));
        // Row 2 is the second listing of a.html. It has to deny children, ownership and further
        // fetching alike, or the view would offer an expand button with nothing behind it.
        QVERIFY(!model.hasChildren(model.index(2, 0, root)));
        QVERIFY(!model.index(2, 0, root).data(LinkTreeModel::kOwnsLinksRole).toBool());
        QVERIFY(!model.canFetchMore(model.index(2, 0, root)));
    }

    void labelsAndIcons() {
        test::Site site;
        // The link is percent-encoded while the file on disk has a real space in its name. Both
        // must lead to one record, whose label shows the space.
        site.write("index.html", test::page({"a%20b.html", "img.gif"}, "Home"));
        site.write("a b.html", test::page({}, "Page A"));
        site.write("img.gif", "GIF89a");
        auto project = site.map();
        QVERIFY(project);
        LinkTreeModel model;
        // Stands in for the real icons: red for the name "image" and blue for any other, so the
        // decoration does not depend on icon files.
        model.setIconProvider([](const QString& name) {
            QPixmap pm(4, 4);
            pm.fill(name == "image" ? Qt::red : Qt::blue);
            return QIcon(pm);
        });
        model.build(project.get(), options(true, true));
        const QModelIndex root = model.index(0, 0);
        model.fetchMore(root);
        const QModelIndex a = model.index(0, 0, root);
        const QModelIndex gif = model.index(1, 0, root);
        QCOMPARE(root.data().toString(), QString("index.html"));
        QCOMPARE(a.data().toString(), QString("a b.html"));
        QCOMPARE(gif.data(LinkTreeModel::kIconNameRole).toString(), QString("image"));
        QCOMPARE(a.data(LinkTreeModel::kIconNameRole).toString(),
                 QString::fromStdString(iconNameForRecord(*model.recordAt(a))));
        QVERIFY(!gif.data(Qt::DecorationRole).value<QIcon>().isNull());
        QSignalSpy relabelled(&model, &QAbstractItemModel::dataChanged);
        model.setDisplayFilenames(false);
        // A dataChanged signal covers rows of one parent only, so the root and the rows below it
        // cannot share one. Switching the labels does not reset the model, which is why the
        // indexes taken earlier are still used below.
        QCOMPARE(relabelled.count(), 2);
        QCOMPARE(root.data().toString(), QString("Home"));
        QCOMPARE(a.data().toString(), QString("Page A"));
        QCOMPARE(gif.data().toString(), QString("img.gif"));  // no title: the name stands in
    }

    // Repeated names read as their title or folder, as in the Web View,
    // titles as a person reads them, in both label modes.
    void repeatedNamesAndDecodedTitles() {
        test::Site site;
        test::writeRepeatedNamesSite(site);
        auto project = site.map();
        QVERIFY(project);
        LinkTreeModel model;
        model.build(project.get(), options(true, true));
        // Made after the build: the tester fetches rows while it checks a
        // reset, before it counts the reset as over.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex root = model.index(0, 0);
        // The tester may have fetched the root's rows already, so the fetch is made only if there
        // is something left to make.
        if (model.canFetchMore(root)) model.fetchMore(root);
        const std::vector<test::LabelCase> cases = test::repeatedNamesLabels();
        // The cases describe the root and its rows together; the added one stands for the root.
        QCOMPARE(model.rowCount(root) + 1, static_cast<int>(cases.size()));
        for (const bool byName : {true, false}) {
            model.setDisplayFilenames(byName);
            for (std::size_t i = 0; i < cases.size(); ++i) {
                // Case 0 is the root itself, so case i is found in row i - 1 below it.
                const QModelIndex item = i == 0 ? root : model.index(static_cast<int>(i) - 1, 0, root);
                // The record is checked before its label, so a row out of order shows up as a
                // wrong file and not as a puzzling label.
                QCOMPARE(item.data(LinkTreeModel::kRecordKeyRole).toString(),
                         QString::fromStdString(project->recordForKey(site.path(cases[i].file))->key()));
                QCOMPARE(item.data().toString(), QString::fromUtf8(byName ? cases[i].byName : cases[i].byTitle));
            }
        }
    }

    // Hint 0 builds with the home page open; hint 1 from elsewhere opens the
    // way to the record's item and selects it without touching the
    // project's selection; a click selects the record and announces it.
    void sharedSelection() {
        test::Site site;
        site.write("index.html", test::page({"a.html", "b.html"}));
        site.write("a.html", test::page({"c.html"}));
        site.write("b.html", test::page({"a.html"}));
        site.write("c.html", test::page({"d.html"}));
        site.write("d.html", test::page({}));
        auto project = site.map();
        QVERIFY(project);
        Forwarder views;
        project->setDocument(&views);
        TreeViewHooks hooks;
        hooks.project = [&] { return project.get(); };
        CTreeLinkView view(nullptr, hooks);
        // From here on, what the project announces comes back to the view, as it would in the
        // running application.
        views.view = &view;
        view.resize(400, 300);
        view.show();
        view.onUpdate(ViewHint::ProjectOpened);
        LinkTreeModel& model = *view.linkModel();
        const QModelIndex root = model.index(0, 0);
        QVERIFY(view.isExpanded(root));
        QCOMPARE(model.rowCount(root), 2);
        // The page does have a link. The zero says only that its rows have not been fetched.
        QCOMPARE(model.rowCount(model.index(0, 0, root)), 0);  // not made until opened

        SiteFile* d = project->recordForKey(site.path("d.html"));
        QVERIFY(d);
        // Sent straight to the view, as if another view had picked the record. The branches under
        // a.html and c.html are not made yet, so the view has to make them to reach d.html.
        view.onUpdate(ViewHint::CurrentRecord, d);
        const QModelIndex dItem = view.currentIndex();
        QCOMPARE(model.recordAt(dItem), d);
        QVERIFY(view.selectionModel()->isSelected(dItem));
        QCOMPARE(model.keyPath(dItem).size(), 4);  // index, a, c, d
        for (QModelIndex p = dItem.parent(); p.isValid(); p = p.parent()) QVERIFY(view.isExpanded(p));
        // The item is selected in the view's own selection model only. Following a hint must not
        // write back to the project.
        QVERIFY(!project->hasSelection());

        // Cleared so that the count below covers the click alone.
        views.hints.clear();
        const QModelIndex b = model.index(1, 0, root);
        // The position is asked for only now, as opening the branches above b.html has pushed it
        // down. visualRect() already answers in viewport coordinates.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(b).center());
        SiteFile* bRecord = project->recordForKey(site.path("b.html"));
        QCOMPARE(project->selection(), std::vector<SiteFile*>{bRecord});
        // The announcement returns to the view through the Forwarder. A single hint shows that the
        // view does not answer it with another.
        QCOMPARE(views.hints.size(), std::size_t{1});
        QCOMPARE(views.hints[0].first, ViewHint::CurrentRecord);
        QCOMPARE(std::get<SiteFile*>(views.hints[0].second), bRecord);
        QCOMPARE(view.currentIndex(), b);  // its own announcement moves nothing
        // views and view are declared after project and so are destroyed before it. Detaching them
        // keeps the project from holding a pointer to an object that is gone.
        project->setDocument(nullptr);
    }

    // A remap (hints 13 then 12) replaces every record; the same branches
    // are open after it and the same item is selected, in the project too.
    void remapKeepsState() {
        test::Site site;
        site.write("index.html", test::page({"a.html", "b.html"}));
        site.write("a.html", test::page({"c.html", "b.html"}));
        site.write("b.html", test::page({"d.html"}));
        site.write("c.html", test::page({"e.html"}));
        site.write("d.html", test::page({}));
        site.write("e.html", test::page({}));
        auto project = site.map();
        QVERIFY(project);
        Forwarder views;
        project->setDocument(&views);
        TreeViewHooks hooks;
        hooks.project = [&] { return project.get(); };
        CTreeLinkView view(nullptr, hooks);
        views.view = &view;
        view.resize(400, 300);
        view.show();
        view.onUpdate(ViewHint::ProjectOpened);
        LinkTreeModel& model = *view.linkModel();
        const QModelIndex a = model.indexForRecord(project->recordForKey(site.path("a.html")));
        view.expand(a);
        // Lets pending events run before the position of a row in the newly opened branch is asked
        // for.
        QCoreApplication::processEvents();
        const QModelIndex c = model.index(0, 0, a);
        QCOMPARE(name(c), QString("c.html"));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(c).center());
        QCOMPARE(project->selection().size(), std::size_t{1});
        // Saved as record keys, because neither model indexes nor record pointers can be carried
        // across a remap. Here the path is index.html, a.html, c.html.
        const QStringList selectedPath = model.keyPath(c);

        site.write("c.html", test::page({"e.html", "d.html"}));  // something to map again
        // The project sends the hints itself this time, and they reach the view through the
        // Forwarder, so no onUpdate() call follows.
        project->remap();
        QCOMPARE(views.hints.back().first, ViewHint::LinkMapRebuilt);

        // Taken afresh, since the rebuild made the earlier indexes useless.
        const QModelIndex root = model.index(0, 0);
        QVERIFY(view.isExpanded(root));
        // The first two keys of the path, index.html and a.html, name the branch that was open.
        QVERIFY(view.isExpanded(model.indexForKeyPath(selectedPath.mid(0, 2))));  // a
        QVERIFY(!view.isExpanded(model.index(1, 0, root)));                       // b was closed
        QCOMPARE(model.keyPath(view.currentIndex()), selectedPath);
        QVERIFY(view.selectionModel()->isSelected(view.currentIndex()));
        // The selection has to hold the new record for c.html. Comparing with the record of the
        // current item shows that the project and the view agree on it.
        QCOMPARE(project->selection(), std::vector<SiteFile*>{model.recordAt(view.currentIndex())});
        QVERIFY(!view.isExpanded(view.currentIndex()));  // c itself stayed closed
        project->setDocument(nullptr);
    }

    // Hints 18 and 19 switch the view's flags and rebuild, keeping what was
    // open; the same value again changes nothing.
    void switchesRebuild() {
        test::Site site;
        // Traced through the test: without duplicates the root has a.html and p.gif, two rows. The
        // minimal view then hides p.gif and leaves one. Duplicates switched on again make it two,
        // both a.html.
        site.write("index.html", test::page({"a.html", "a.html", "p.gif"}));
        site.write("a.html", test::page({"b.html"}));
        site.write("b.html", test::page({}));
        site.write("p.gif", "GIF89a");
        auto project = site.map();
        QVERIFY(project);
        IniFile profile((m_home.path() + "/switches.ini").toStdString());
        // The minimal view takes its types from this section, so it has to be written before the
        // view is made.
        QVERIFY(profile.writeString("Minimal Mime Types", "MimeType0", "text/html"));
        TreeViewHooks hooks;
        hooks.project = [&] { return project.get(); };
        bool reportedDuplicates = true;
        hooks.showDuplicatesChanged = [&](bool on) { reportedDuplicates = on; };
        {
            CTreeLinkView view(&profile, hooks);
            view.onUpdate(ViewHint::ProjectOpened);
            LinkTreeModel& model = *view.linkModel();
            // Opens the first a.html, the branch the checks below expect to find open after each
            // hint's rebuild.
            view.expand(model.index(0, 0, model.index(0, 0)));
            view.onUpdate(ViewHint::DuplicateLinks, false);
            QVERIFY(!view.showDuplicates());
            QCOMPARE(model.rowCount(model.index(0, 0)), 2);
            QVERIFY(view.isExpanded(model.index(0, 0, model.index(0, 0))));
            view.onUpdate(ViewHint::FullView, false);
            QCOMPARE(model.rowCount(model.index(0, 0)), 1);
            QVERIFY(view.isExpanded(model.index(0, 0, model.index(0, 0))));
            // The same flag as in the hint above, switched this time by the view's own command,
            // which takes no value and flips what is set.
            view.onCommand(treeview_command::kShowDuplicates);
            QVERIFY(view.showDuplicates());
            QVERIFY(reportedDuplicates);
            QCOMPARE(model.rowCount(model.index(0, 0)), 2);
        }
        // The flags the view owns are written when it goes.
        QCOMPARE(profile.getInt("options", "show duplicate links", -1), 1);
        // This flag was not changed during the test, yet it is written as well.
        QCOMPARE(profile.getInt("linktree-options", "display-filenames", -1), 1);
    }

    // The menu's texts follow the flags; the record commands follow the
    // item under the point, as on the Web View.
    void contextMenu_data() {
        QTest::addColumn<QString>("item");  // "" for the empty space below the items
        QTest::addColumn<QString>("enabled");
        // These four commands are enabled whatever lies under the point. A local page adds 32821,
        // 32822 and 32823, a broken link adds 32836, and a web address adds 32822 alone.
        QTest::newRow("nothing under the point") << ""
                                                 << "32824 32835 32876 32885";
        QTest::newRow("a local page") << "a.html"
                                      << "32821 32822 32823 32824 32835 32876 32885";
        QTest::newRow("a broken link") << "missing.html"
                                       << "32824 32835 32836 32876 32885";
        QTest::newRow("a web address") << "http://example.com/"
                                       << "32822 32824 32835 32876 32885";
    }
    void contextMenu() {
        QFETCH(QString, item);
        QFETCH(QString, enabled);
        test::Site site;
        site.write("index.html", test::page({"a.html", "missing.html", "http://example.com/"}));
        site.write("a.html", test::page({}));
        auto project = site.map();
        QVERIFY(project);
        TreeViewHooks hooks;
        hooks.project = [&] { return project.get(); };
        hooks.editFile = [] {};
        hooks.viewInBrowser = [] {};
        hooks.fixBrokenLink = [](SiteFile*) {};
        hooks.properties = [] {};
        hooks.propertiesAvailable = true;
        CTreeLinkView view(nullptr, hooks);
        view.resize(400, 300);
        view.show();
        view.onUpdate(ViewHint::ProjectOpened);
        LinkTreeModel& model = *view.linkModel();
        // Near the bottom of the 300-pixel view, below the root and its three rows. It stays in
        // use when the row names no item.
        QPoint point(5, 290);
        const QModelIndex root = model.index(0, 0);
        for (int row = 0; row < model.rowCount(root); ++row) {
            const QModelIndex index = model.index(row, 0, root);
            // Matched on the end of the key, because the key of a local page starts with the path
            // of the test's own folder.
            if (!item.isEmpty() && index.data(LinkTreeModel::kRecordKeyRole).toString().endsWith(item))
                point = view.visualRect(index).center();
        }
        if (!item.isEmpty()) {
            // A right press selects the item, as the commands act on the selection.
            QTest::mousePress(view.viewport(), Qt::RightButton, {}, point);
            QVERIFY(project->hasSelection());
        }
        // The caller owns the menu, and its actions go with it, so it is kept for as long as they
        // are read.
        const std::unique_ptr<QMenu> menu = view.contextMenu(point);
        QStringList on;
        QStringList texts;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            texts << action->text();
            if (action->isEnabled()) on << QString::number(action->data().toInt());
        }
        // The numbers are sorted as text, which gives numeric order here because they all have
        // five digits.
        on.sort();
        QCOMPARE(on.join(' '), enabled);
        QCOMPARE(texts, QStringList({"&Edit File", "&View in Browser", "Fix &Broken Link...", "Sho&w Titles",
                                     "Minimal View", "Show &Duplicate Links", "&Font...", "P&roperties"}));
        QVERIFY(menu->actions()[6]->isChecked());  // the separators count too
        // A menu's texts are set when it is made, so a new one is asked for after the flags
        // change. The texts name the mode a command leads to: "Sho&w Filenames" appears once
        // titles are shown.
        view.onCommand(treeview_command::kShowFilenames);
        view.onCommand(treeview_command::kFullView);
        const std::unique_ptr<QMenu> after = view.contextMenu(point);
        // This is the fourth text in the list above but action 4 counted from zero, since a
        // separator stands before it.
        QCOMPARE(after->actions()[4]->text(), QString("Sho&w Filenames"));
        QCOMPARE(after->actions()[5]->text(), QString("Full View"));
    }

    // The font comes from "linktree-font", black unless the section says.
    void font() {
        IniFile profile((m_home.path() + "/font.ini").toStdString());
        {
            // Made and destroyed in its own block, before the font record is written, to read the
            // defaults from a profile without the section.
            CTreeLinkView view(&profile);
            QCOMPARE(view.textColour(), QColor(0, 0, 0));
            QCOMPARE(view.font().pixelSize(), 11);
        }
        FontRecord record;
        // A negative height gives its size directly in pixels: -17 becomes a pixel size of 17.
        record.height = -17;
        record.italic = 1;
        record.colour = 0x0000FF;  // 0x00BBGGRR: red
        writeFontRecord(profile, "linktree-font", record);
        // The section is read when the view is made; no hint or show() is needed before the font
        // and colour can be checked.
        CTreeLinkView view(&profile);
        QCOMPARE(view.font().pixelSize(), 17);
        QVERIFY(view.font().italic());
        QCOMPARE(view.textColour(), QColor(255, 0, 0));
    }

    // With no project the tree is empty, whatever the hint.
    void noProject() {
        test::Site site;
        site.write("index.html", test::page({"a.html"}));
        site.write("a.html", test::page({}));
        auto project = site.map();
        QVERIFY(project);
        // The hook returns this pointer and not the project itself, so the test can close the
        // project for the view while the object stays alive.
        CProject* open = project.get();
        TreeViewHooks hooks;
        hooks.project = [&] { return open; };
        CTreeLinkView view(nullptr, hooks);
        view.onUpdate(ViewHint::ProjectOpened);
        QVERIFY(!view.linkModel()->isEmpty());
        open = nullptr;
        // A repaint hint says nothing about the project, so the view has to ask the hook again and
        // drop its tree when the answer is null.
        view.onUpdate(ViewHint::Repaint);
        QVERIFY(view.linkModel()->isEmpty());
        QCOMPARE(view.linkModel()->rowCount(), 0);
    }
};

QTEST_MAIN(TreeLinkViewTest)
#include "tree_link_view_test.moc"
