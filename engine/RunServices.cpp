#include "engine/RunServices.h"

#include "core/Project.h"
#include "engine/PageScriptAnalyser.h"
#include "engine/XInternetClient.h"

std::shared_ptr<RunServices> MakeProjectRunServices(std::shared_ptr<PictureAnnouncer> announcer)
{
    auto services = std::make_shared<RunServices>();
    services->makeClient = [] { return std::make_unique<XInternetClient>(); };
    services->makeAnalyser = [](IDownloadClient& client, int) -> std::unique_ptr<IPageAnalyser> {
        auto* real = dynamic_cast<XInternetClient*>(&client);
        return std::make_unique<PageScriptAnalyser>(real != nullptr ? &real->Internet() : nullptr);
    };
    services->announcer = std::move(announcer);
    services->undoSequenceNumber = [] { theProject.UndoSequenceNumber(); };
    return services;
}
