#include "shell/qt/FrameStandIns.h"

#include "core/CoreUi.h"
#include "core/Project.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "engine/LinkBase.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "shell/qt/KestrovanaApp.h"

namespace kv {

CProjectPaneStandIn::CProjectPaneStandIn(QWidget* parent) : QWidget(parent)
{
    setObjectName("ProjectPane");
    RegisterWidget(this, this);
}

int CProjectPaneStandIn::OpenProject(const std::string& chosen)
{
    std::string path = chosen;
    // An empty path lets the user pick a file, starting in the folder stored under
    // PROJECT/LASTPATH. Cancelling returns 0 and leaves the open project untouched.
    if (path.empty()) {
        std::string folder = theSettings().GetString("PROJECT", "LASTPATH");
        path = theCoreUi().ChooseOpenFile("Open", folder, "Kestrovane Project File (*.KVP *.kvp)");
        if (path.empty())
            return 0;
    }
    SaveProject();
    CloseProject();
    // The previous project is already closed at this point, so a failed open leaves none open.
    // Only the not-found error gets a message.
    if (!theProject.Open(path)) {
        if (theProject.GetLastError() == PRJERR_OPEN)
            theCoreUi().ShowMessage("Project file not found.");
        return 0;
    }
    path_ = path;
    theApp.m_strProjectDataFolder = CProject::DataFolderOf(path);
    theApp.AddToRecentFileList(path);
    // LASTPATH is written only for a path that has a '/', and it keeps the trailing slash:
    // "/home/a/x.kvp" stores "/home/a/".
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        theSettings().WriteString("PROJECT", "LASTPATH", path.substr(0, slash + 1));
    return 1;
}

int CProjectPaneStandIn::SaveProject()
{
    // With no project open, or a read-only project, nothing is written and the call still reports
    // success (1).
    if (path_.empty() || theProjectReadOnly)
        return 1;
    return theProject.IsDirty() ? theProject.Save() : 1;
}

int CProjectPaneStandIn::CloseProject()
{
    if (path_.empty())
        return 1;
    SaveProject();
    theSettings().WriteString("PROJECT", "RECENT", path_);
    theProject.CloseFiles();
    theProject.Reset();
    theLinkBase.Clear();
    path_.clear();
    theApp.m_strProjectDataFolder.clear();
    return 1;
}

CPreviewPaneStandIn::CPreviewPaneStandIn(QWidget* parent) : QWidget(parent)
{
    setObjectName("PreviewPane");
    RegisterWidget(this, this);
}

} // namespace kv
