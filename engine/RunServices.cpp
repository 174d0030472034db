/*
 * Builds the services of a real run. A worker's client is an XInternetClient. Its analyser is a
 * PageScriptAnalyser, given that client's internet object and, when scriptRunner is set, bound to
 * that worker's script runner.
 */
#include "engine/RunServices.h"

#include "core/Project.h"
#include "engine/PageScriptAnalyser.h"
#include "engine/XInternetClient.h"

std::shared_ptr<RunServices> MakeProjectRunServices(std::shared_ptr<PictureAnnouncer> announcer)
{
    auto services = std::make_shared<RunServices>();
    services->makeClient = [] { return std::make_unique<XInternetClient>(); };
    // The services outlive every worker (each holds them), so the analyser
    // maker may look at them without owning them.
    RunServices* own = services.get();
    services->makeAnalyser = [own](IDownloadClient& client, int worker) -> std::unique_ptr<IPageAnalyser> {
        // A client of any other type gives the analyser no internet object.
        auto* real = dynamic_cast<XInternetClient*>(&client);
        auto analyser = std::make_unique<PageScriptAnalyser>(real != nullptr ? &real->Internet() : nullptr);
        if (own->scriptRunner)
            analyser->Window().BindScriptParser(own->scriptRunner(worker));
        return analyser;
    };
    services->announcer = std::move(announcer);
    services->undoSequenceNumber = [] { theProject.UndoSequenceNumber(); };
    return services;
}
