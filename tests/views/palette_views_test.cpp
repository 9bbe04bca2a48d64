// The Web View, the Tree View and the Single File View under the desktop's
// palette, light and dark, on a small mapped site: each view is drawn, its
// background sampled from the drawing and its labels' colour checked against
// it, and the label colour looked for among the drawn pixels.
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QtTest>

#include "common/PrivateHome.h"
#include "support/IniFile.h"
#include "views/CHyperviewView.h"
#include "views/CSingleView.h"
#include "views/CTreeLinkView.h"
#include "views/ReadableColour.h"
#include "views/WebViewTestSite.h"

using namespace corvell;
using corvell::test::page;

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QPalette lightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(239, 239, 239));
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    return p;
}

// Whether the drawing holds a pixel within a few steps of colour.
bool drawn(const QImage& image, const QColor& colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            if (qAbs(qRed(p) - colour.red()) <= 24 && qAbs(qGreen(p) - colour.green()) <= 24 &&
                qAbs(qBlue(p) - colour.blue()) <= 24)
                return true;
        }
    }
    return false;
}

// The colour of one pixel of the drawing, in device-independent pixels.
QColor sample(const QImage& image, QPoint at) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
}

class Forwarder : public ViewNotifier {
public:
    void updateAllViews(ViewHint, const HintArgument&) override {}
};

}  // namespace

class PaletteViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }
    void init() {
        m_site = std::make_unique<test::Site>();
        m_site->write("index.html", page({"a.html", "b.html", "missing.html"}, "Home"));
        m_site->write("a.html", page({"index.html"}, "Page A"));
        m_site->write("b.html", page({"a.html"}, "Page B"));
        m_project = m_site->map();
        QVERIFY(m_project);
        m_project->setDocument(&m_document);
        m_profile = std::make_unique<IniFile>((m_home.path() + "/corvell.ini").toStdString());
    }
    void cleanup() {
        m_project.reset();
        m_site.reset();
        QFile::remove(m_home.path() + "/corvell.ini");
        QApplication::setPalette(QPalette());
    }

    void labelsReadOnTheBackground_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark palette") << darkPalette() << true;
        QTest::newRow("light palette") << lightPalette() << false;
    }

    void labelsReadOnTheBackground() {
        QFETCH(QPalette, palette);
        QFETCH(bool, dark);
        QApplication::setPalette(palette);
        const QColor base = palette.color(QPalette::Base);

        WebViewHooks hooks;
        hooks.project = [this] { return m_project.get(); };

        // The Single File View: labels and lines on its background.
        CSingleView single(m_profile.get(), hooks);
        single.resize(800, 300);
        single.show();
        QVERIFY(QTest::qWaitForWindowExposed(&single));
        single.onUpdate(ViewHint::ProjectOpened);
        const QImage singleShot = single.grab().toImage();
        const QColor singleBackground = sample(singleShot, QPoint(2, 2));
        QCOMPARE(singleBackground, base);
        QVERIFY2(contrastRatio(single.shownTextColour(), singleBackground) >= kReadableContrast,
                 qPrintable(single.shownTextColour().name()));
        QVERIFY(contrastRatio(single.lineColour(), singleBackground) >= kReadableContrast);
        QVERIFY(drawn(singleShot, single.shownTextColour()));
        // The kept black stays where it reads, and gives way where it does not.
        QCOMPARE(single.shownTextColour() == QColor(Qt::black), !dark);

        // The Tree View.
        TreeViewHooks treeHooks;
        treeHooks.project = [this] { return m_project.get(); };
        CTreeLinkView tree(nullptr, treeHooks);
        tree.resize(400, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.onUpdate(ViewHint::ProjectOpened);
        const QImage treeShot = tree.viewport()->grab().toImage();
        const QColor treeBackground = sample(treeShot, QPoint(treeShot.width() / 2 - 2, treeShot.height() / 2 - 2));
        QCOMPARE(treeBackground, base);
        QVERIFY2(contrastRatio(tree.shownTextColour(), treeBackground) >= kReadableContrast,
                 qPrintable(tree.shownTextColour().name()));
        QVERIFY(drawn(treeShot, tree.shownTextColour()));
        QCOMPARE(tree.shownTextColour() == QColor(Qt::black), !dark);

        // The Web View: its background and its legend's labels.
        CHyperviewView web(m_profile.get(), hooks);
        web.resize(640, 480);
        web.show();
        QVERIFY(QTest::qWaitForWindowExposed(&web));
        web.onUpdate(ViewHint::ProjectOpened);
        web.grab();  // the first paint gives the nodes their sizes
        const QImage webShot = web.grab().toImage();
        const QColor webBackground = sample(webShot, QPoint(2, web.height() - 2));
        QCOMPARE(webBackground, base);
        QVERIFY(contrastRatio(web.legendTextColour(), webBackground) >= kReadableContrast);
        QVERIFY(drawn(webShot, web.legendTextColour()));
    }

    // A desktop that turns dark while the views are open: the Tree View's
    // kept black gives way, and comes back with the light palette.
    void aPaletteChangeIsFollowed() {
        QApplication::setPalette(lightPalette());
        TreeViewHooks treeHooks;
        treeHooks.project = [this] { return m_project.get(); };
        CTreeLinkView tree(nullptr, treeHooks);
        tree.show();
        QCOMPARE(tree.shownTextColour(), QColor(Qt::black));
        QApplication::setPalette(darkPalette());
        QTRY_COMPARE(tree.shownTextColour(), darkPalette().color(QPalette::Text));
        QTRY_COMPARE(tree.palette().color(QPalette::Base), darkPalette().color(QPalette::Base));
        QApplication::setPalette(lightPalette());
        QTRY_COMPARE(tree.palette().color(QPalette::Base), QColor(Qt::white));
        QTRY_COMPARE(tree.shownTextColour(), QColor(Qt::black));
    }

    void contrastRatios() {
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white)), 21);
        QCOMPARE(contrastRatio(Qt::gray, Qt::gray), 1.0);
        QCOMPARE(readableOn(Qt::black, QColor(30, 30, 30), QColor(230, 230, 230)), QColor(230, 230, 230));
        QCOMPARE(readableOn(Qt::black, Qt::white, Qt::white), QColor(Qt::black));
        // Neither reads: the one of black and white that does.
        QCOMPARE(readableOn(QColor(20, 20, 20), QColor(10, 10, 10), QColor(40, 40, 40)), QColor(Qt::white));
    }

private:
    test::PrivateHome m_home;
    std::unique_ptr<test::Site> m_site;
    std::unique_ptr<CProject> m_project;
    Forwarder m_document;
    std::unique_ptr<IniFile> m_profile;
};

QTEST_MAIN(PaletteViewsTest)
#include "palette_views_test.moc"
