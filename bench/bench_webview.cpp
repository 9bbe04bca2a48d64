// Web View tree component: full layout, one frame after a drag and one
// animation step, on site-like trees of 1,000, 10,000 and 50,000 nodes,
// painted offscreen into a 1024 × 768 image as the Web View paints them.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <time.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "figure.h"
#include "project/CProject.h"
#include "views/NodePainter.h"
#include "views/WebViewTree.h"
#include "views/hyperbolic/HyperbolicTree.h"
#include "views/hyperbolic/StandardDataNode.h"

using namespace corvell;

namespace {

// Thread CPU time: the machine may be shared, and a frame never waits.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }
};

double msSince(double start) { return Clock::now() - start; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Answers display info the way the Web View's node painter does: one font,
// a brush and text colour per node kind, one reused info record.
class SitePainter : public NodeDispInfoSource {
public:
    SitePainter() {
        m_font.setPixelSize(11);
        m_info.width = m_info.height = -1;
    }
    const NodeDispInfo* GetNodeDispInfo(QPainter& painter, GraphDataNode& node) override {
        painter.setFont(m_font);
        const bool home = node.SearchParentNode() == nullptr;
        painter.setBrush(home ? m_green : m_black);
        painter.setPen(home ? m_textBlack : m_textWhite);
        m_info.growth = (2 * node.ChildrenCount()) % 60;
        m_info.text = node.GetName();
        return &m_info;
    }

private:
    QFont m_font;
    QBrush m_green{QColor(0, 255, 0)};
    QBrush m_black{QColor(0, 0, 0)};
    QPen m_textBlack{QColor(0, 0, 0)};
    QPen m_textWhite{QColor(255, 255, 255)};
    NodeDispInfo m_info;
};

// A site-like tree: each page links to a handful of pages of the next level.
std::vector<std::unique_ptr<StandardDataNode>> makeSite(int n, std::mt19937& rng) {
    std::vector<std::unique_ptr<StandardDataNode>> nodes;
    nodes.reserve(n);
    nodes.push_back(std::make_unique<StandardDataNode>("index.html"));
    for (int i = 1; i < n; ++i) {
        std::uniform_int_distribution<int> pick((i - 1) / 8, (i - 1) / 4);
        nodes.push_back(std::make_unique<StandardDataNode>(QString("page%1.html").arg(i)));
        nodes[pick(rng)]->InsertChild(nodes.back().get());
    }
    return nodes;
}

struct Result {
    double layoutMs;
    double frameMs;
    double projectMs;
    double stepMs;
    int visible;
    int reached;
};

Result measure(int n) {
    std::mt19937 rng(42);
    auto nodes = makeSite(n, rng);
    StdPainter stdPainter;
    stdPainter.SetBackgroundBrush(QColor(255, 255, 255));
    SitePainter source;
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    HyperbolicTree tree(image.width(), image.height(), &stdPainter);
    tree.SetStretch(1.0);
    tree.SetNodeDispInfoSource(&source);

    std::vector<double> layout;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        tree.InstallTreeData(nodes.front().get());
        layout.push_back(msSince(t0));
    }
    tree.SetOrientation(HTRight);

    QPainter painter(&image);
    // Warm up fonts and caches with a couple of frames.
    for (int i = 0; i < 3; ++i) tree.Paint(painter);

    // Frames after a drag: pan back and forth across the middle.
    std::vector<double> frames;
    tree.MousePress(QPointF(400, 380));
    for (int i = 0; i < 60; ++i) {
        const double x = 400 + 200 * ((i / 10) % 2 ? (10 - i % 10) : (i % 10)) / 10.0;
        const auto t0 = Clock::now();
        tree.MouseMove(QPointF(x, 380 + (i % 7)));
        tree.Paint(painter);
        frames.push_back(msSince(t0));
    }
    tree.MouseRelease(QPointF(400, 380));
    // The projection alone, without painting.
    std::vector<double> projections;
    for (int i = 0; i < 20; ++i) {
        tree.Projection().invalidate();
        const auto t0 = Clock::now();
        tree.Projection().project();
        projections.push_back(msSince(t0));
    }
    const int visible = static_cast<int>(tree.Projection().paintOrder().size());
    const int reached = static_cast<int>(tree.Projection().reached().size());

    // Animation steps: centre a deep node, then the root, step by step.
    std::vector<double> steps;
    for (GraphDataNode* target :
         {static_cast<GraphDataNode*>(nodes.back().get()), static_cast<GraphDataNode*>(nodes.front().get())}) {
        tree.Projection().startTransition(tree.IndexOf(target), HyperbolicProjection::kMaxSteps);
        bool more = true;
        while (more) {
            const auto t0 = Clock::now();
            more = tree.AdvanceTransition();
            tree.Paint(painter);
            steps.push_back(msSince(t0));
        }
    }
    return {median(layout), median(frames), median(projections), median(steps), visible, reached};
}

}  // namespace

// The same frame under Google Benchmark: a drag step and a paint, 10,000 nodes.
struct FrameFixture {
    std::vector<std::unique_ptr<StandardDataNode>> nodes;
    StdPainter stdPainter;
    SitePainter source;
    QImage image{1024, 768, QImage::Format_ARGB32_Premultiplied};
    std::unique_ptr<HyperbolicTree> tree;
    explicit FrameFixture(int n) {
        std::mt19937 rng(42);
        nodes = makeSite(n, rng);
        tree = std::make_unique<HyperbolicTree>(image.width(), image.height(), &stdPainter, nodes.front().get());
        tree->SetNodeDispInfoSource(&source);
    }
};
// Made on first use and released before the application object goes.
std::unique_ptr<FrameFixture> g_frameFixture;

void BM_FrameAfterDrag10k(benchmark::State& state) {
    if (!g_frameFixture) g_frameFixture = std::make_unique<FrameFixture>(10000);
    HyperbolicTree& tree = *g_frameFixture->tree;
    QPainter painter(&g_frameFixture->image);
    tree.MousePress(QPointF(400, 380));
    int i = 0;
    for (auto _ : state) {
        const int phase = i++ % 40;
        tree.MouseMove(QPointF(400 + 10 * (phase < 20 ? phase : 40 - phase), 380));
        tree.Paint(painter);
    }
    tree.MouseRelease(QPointF(400, 380));
}
BENCHMARK(BM_FrameAfterDrag10k)->Unit(benchmark::kMillisecond);

// A generated site of 50,000 pages, mapped once and kept between runs.
std::string mappedSite50k() {
    const std::string dir = "/tmp/corvell-bench-web50k/site";
    const std::string wsp = dir + "/index.wsp";
    if (std::filesystem::exists(wsp)) return wsp;
    const std::string cmd =
        "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " + dir + " --pages 50000 > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    corvell::CProject project;
    if (!project.createFromFile(dir + "/index.html")) std::abort();
    return wsp;
}

// What the user waits for: opening a saved 50,000-page project and drawing
// the Web View's first frame, and rebuilding the view (a legend or Minimal
// View toggle) on the open project.
void measureProject50k() {
    const std::string wsp = mappedSite50k();
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> opens, rebuilds;
    for (int run = 0; run < 3; ++run) {
        const double start = Clock::now();
        corvell::CProject project;
        if (!project.open(wsp)) std::abort();
        corvell::NodePainter painter;
        corvell::WebViewTree tree(1024, 768, &painter.standardPainter());
        tree.SetNodeDispInfoSource(&painter);
        corvell::WebViewBuild input;
        input.records = &project.records();
        input.project = &project;
        input.collection = &project.scanner();
        input.startURL = project.homePage();
        input.fullView = true;
        if (!tree.build(input)) std::abort();
        tree.Resize(1024, 768);
        {
            QPainter p(&image);
            tree.Paint(p);
        }
        opens.push_back(msSince(start));
        const double again = Clock::now();
        input.fullView = false;
        if (!tree.build(input)) std::abort();
        tree.Resize(1024, 768);
        {
            QPainter p(&image);
            tree.Paint(p);
        }
        rebuilds.push_back(msSince(again));
    }
    std::printf("project of 50,000 pages: open and first frame %.0f ms, rebuild %.0f ms\n", median(opens),
                median(rebuilds));
    corvell::bench::figure("webview_open_ms_50k", median(opens), "ms");
    corvell::bench::figure("webview_rebuild_ms_50k", median(rebuilds), "ms");
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    measureProject50k();
    for (int n : {1000, 10000, 50000}) {
        const Result r = measure(n);
        std::printf(
            "nodes %6d: layout %8.3f ms, frame after drag %7.3f ms (projection %.3f ms), animation step %7.3f ms; "
            "%d nodes placed, %d drawn\n",
            n, r.layoutMs, r.frameMs, r.projectMs, r.stepMs, r.reached, r.visible);
        const std::string k = n == 1000 ? "1k" : n == 10000 ? "10k" : "50k";
        if (n == 10000) {
            corvell::bench::figure("webview_layout_ms_10k", r.layoutMs, "ms");
            corvell::bench::figure("webview_frame_ms_10k", r.frameMs, "ms");
            corvell::bench::figure("webview_step_ms_10k", r.stepMs, "ms");
        }
        if (n == 50000) corvell::bench::figure("webview_frame_ms_50k", r.frameMs, "ms");
    }
    const int rc = corvell::bench::runAndPrint(argc, argv);
    g_frameFixture.reset();
    return rc;
}
