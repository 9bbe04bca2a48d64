// Tree View opening time: the generated 20,000-page project (45 links a
// page, the site the Find benchmark makes) is mapped once; each run makes a
// Tree View of 1024 × 768, builds it from the project (hint 0) and paints
// its first screen offscreen. A second figure opens the way to the record
// the breadth-first walk reaches last, as a selection made in another view
// does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <time.h>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "figure.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "project/SiteFile.h"
#include "shared_site.h"
#include "views/CTreeLinkView.h"
#include "weblib/WebDocument.h"
#include "weblib/WebLink.h"

namespace {

// Thread CPU time: the machine may be shared, and opening the view never waits.
double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

corvell::CProject& project() { return corvell::bench::sharedProject(); }

corvell::TreeViewHooks hooks() {
    corvell::TreeViewHooks h;
    h.project = [] { return &project(); };
    return h;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_TreeViewOpen(benchmark::State& state) {
    project();
    std::vector<double> runs;
    for (auto _ : state) {
        const double start = nowMs();
        corvell::CTreeLinkView view(nullptr, hooks());
        view.resize(1024, 768);
        view.onUpdate(corvell::ViewHint::ProjectOpened);
        const QPixmap screen = view.grab();
        runs.push_back(nowMs() - start);
        benchmark::DoNotOptimize(screen.cacheKey());
        state.counters["rows"] = view.linkModel()->rowCount(view.linkModel()->index(0, 0));
    }
    corvell::bench::figure("treeview_open_ms_20k", median(runs), "ms");
}
BENCHMARK(BM_TreeViewOpen)->Unit(benchmark::kMillisecond)->Iterations(7);

// The record the walk from the home page reaches last.
corvell::SiteFile* farthestRecord(const corvell::CProject& p) {
    corvell::SiteFile* home = p.recordForURL(corvell::URL(p.homePage()));
    std::unordered_set<const corvell::SiteFile*> seen{home};
    std::deque<corvell::SiteFile*> queue{home};
    corvell::SiteFile* last = home;
    while (!queue.empty()) {
        corvell::SiteFile* record = queue.front();
        queue.pop_front();
        last = record;
        if (!record->document()) continue;
        for (const corvell::WebLinkPtr& link : record->document()->getOutgoingLinks()) {
            if (!link || !link->getURL().isValid()) continue;
            corvell::SiteFile* target = p.recordForURL(link->getURL());
            if (target && seen.insert(target).second) queue.push_back(target);
        }
    }
    return last;
}

void BM_TreeViewSelectFarthest(benchmark::State& state) {
    corvell::SiteFile* target = farthestRecord(project());
    std::vector<double> runs;
    for (auto _ : state) {
        corvell::CTreeLinkView view(nullptr, hooks());
        view.resize(1024, 768);
        view.onUpdate(corvell::ViewHint::ProjectOpened);
        (void)view.grab();
        const double start = nowMs();
        view.onUpdate(corvell::ViewHint::CurrentRecord, target);
        const QPixmap screen = view.grab();
        runs.push_back(nowMs() - start);
        if (view.linkModel()->recordAt(view.currentIndex()) != target) state.SkipWithError("record not shown");
        benchmark::DoNotOptimize(screen.cacheKey());
    }
    corvell::bench::figure("treeview_select_farthest_ms_20k", median(runs), "ms");
}
BENCHMARK(BM_TreeViewSelectFarthest)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return corvell::bench::runAndPrint(argc, argv);
}
