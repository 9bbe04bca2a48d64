#include "app/external/ExternalFeature.h"

#include "app/CommandRegistry.h"
#include "app/FrameServices.h"
#include "app/external/ExternalLinksDialog.h"
#include "app/external/ImportSiteDialog.h"
#include "app/external/ViewSiteDialog.h"
#include "integration/EditorBrowser.h"
#include "project/CProject.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

void externalLinks(FrameServices& frame, CommandRegistry& registry) {
    runProjectCommand(frame, [&frame, &registry](CProject& project) {
        const AppSettings& settings = frame.settings();
        const IniFile profile(frame.settingsPath());
        // A fix remaps; the Web View follows the remap's hints and stays
        // painted under the dialogs. A pocket filled or a link fixed is kept
        // at once.
        ExternalLinksDialog::run(
            project, frame.prompt(), readExternalCheckSettings(profile, settings.proxyUrl, settings.noProxyPattern),
            registry.recordActions().fixCurrentRecord, frame.dialogParent(), [&frame] { frame.saveProject(); });
        frame.settleViews();
        // Fixed links and the search's pocket are kept at once.
        frame.saveProject();
    });
}

void importSite(FrameServices& frame) {
    runProjectCommand(frame, [&frame](CProject& project) {
        const AppSettings& settings = frame.settings();
        ImportSiteDialog::run(
            project, frame.prompt(), [&frame] { frame.remapNow(); }, settings.proxyUrl, settings.noProxyPattern,
            frame.dialogParent());
        frame.saveProject();
    });
}

void viewSite(FrameServices& frame) {
    const AppSettings& settings = frame.settings();
    ViewSiteDialog::run(frame.settingsPath(), settings.proxyUrl, settings.noProxyPattern, frame.dialogParent(),
                        [&frame](const std::string& address) { (void)frame.editorBrowser().openInBrowser(address); });
}

}  // namespace

void registerExternalCommands(CommandRegistry& registry, FrameServices& frame) {
    registry.bind(cmd::ExternalLinks, [&frame, &registry] { externalLinks(frame, registry); });
    registry.bind(cmd::ImportSite, [&frame] { importSite(frame); });
    registry.bind(cmd::ViewSite, [&frame] { viewSite(frame); });
}

}  // namespace corvell
