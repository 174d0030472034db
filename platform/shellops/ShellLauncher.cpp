/*
 * Opens files with the desktop's handlers by starting programs through a ProcessRunner, with the
 * system lookups supplied as DesktopLookup callbacks. For the open verb OpenFile tries xdg-open
 * first; otherwise it falls back to the default desktop entry of the extension's MIME type, whose
 * Exec line is split into arguments with the file appended last.
 */
#include "platform/shellops/ShellLauncher.h"

#include "platform/shellops/ShellCommand.h"

namespace kv {

const char* ShellVerbName(ShellVerb verb) { return verb == ShellVerb::Edit ? "edit" : "open"; }

std::string ShellFileExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    // For example, "pic.JPG" gives ".JPG" and "README" gives "README".
    return std::string(dot == std::string_view::npos ? path : path.substr(dot));
}

std::string FileArgument(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    // For example, "-rf.jpg" becomes "./-rf.jpg", and an empty path becomes "./".
    return "./" + std::string(path);
}

bool RecordingShellLauncher::OpenFile(const std::string& path, ShellVerb verb)
{
    calls.push_back(Call{path, verb});
    return result;
}

DesktopShellLauncher::DesktopShellLauncher(std::shared_ptr<ProcessRunner> runner, DesktopLookup lookup)
    : runner_(std::move(runner)), lookup_(std::move(lookup))
{
}

std::string DesktopShellLauncher::DefaultHandlerExec(const std::string& mime)
{
    if (mime.empty() || !runner_)
        return {};
    std::string output;
    if (!runner_->Run("xdg-mime", {"query", "default", mime}, &output))
        return {};
    // The first line names the desktop file; an id is a plain file name.
    const size_t end = output.find_first_of("\r\n");
    std::string id = output.substr(0, end);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t'))
        id.pop_back();
    // A slash means the output is a path rather than a desktop id, so it is not looked up.
    if (id.empty() || id.find('/') != std::string::npos || !lookup_.desktopEntryExec)
        return {};
    return lookup_.desktopEntryExec(id);
}

bool DesktopShellLauncher::OpenFile(const std::string& path, ShellVerb verb)
{
    if (path.empty() || !runner_)
        return false;
    const std::string argument = FileArgument(path);
    // Edit never tries xdg-open; an open that fails to start falls through to the default handler.
    if (verb == ShellVerb::Open && runner_->StartDetached("xdg-open", {argument}))
        return true;
    if (!lookup_.mimeForExtension)
        return false;
    const std::string exec = DefaultHandlerExec(lookup_.mimeForExtension(ShellFileExtension(path)));
    std::vector<std::string> args = ExecLineArguments(exec);
    if (args.empty())
        return false;
    // The first Exec word is the program and its other words stay in front of the file, so
    // "gimp-2.10 %U" starts gimp-2.10 with "./pic.jpg".
    const std::string program = args.front();
    args.erase(args.begin());
    args.push_back(argument);
    return runner_->StartDetached(program, args);
}

} // namespace kv
