/*
 * Binds the commands of every feature listed here to one registry, handing each the same frame; a
 * new feature's commands become reachable by adding its register call to this list, with its
 * header included above.
 */
#include "app/FeatureCommands.h"

#include "app/ViewFlagCommands.h"
#include "app/doctor/DoctorFeature.h"
#include "app/external/ExternalFeature.h"
#include "app/find/FindFeature.h"
#include "app/panels/PanelsFeature.h"
#include "app/publish/PublishFeature.h"
#include "app/summary/SummaryFeature.h"
#include "app/tools/ToolsFeature.h"

namespace corvell {

void registerFeatureCommands(CommandRegistry& registry, FrameServices& frame) {
    registerPanelCommands(registry, frame);
    registerFindCommands(registry, frame);
    registerDoctorCommands(registry, frame);
    registerExternalCommands(registry, frame);
    registerPublishCommands(registry, frame);
    registerSummaryCommands(registry, frame);
    registerToolCommands(registry, frame);
    registerViewFlagCommands(registry, frame);
}

}  // namespace corvell
