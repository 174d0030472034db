/*
 * Provides the real desktop services. QtProcessRunner starts programs from argument vectors
 * through QProcess. DesktopEntryExec and SystemDesktopLookup supply the desktop launcher's
 * lookups. theShellLauncher and theWallpaperBackend each build a process-wide instance from these
 * pieces on first use. Both instances share theDesktopLock. A setter replaces an instance
 * outright, and installing a null pointer makes the next getter build the system one again.
 */
#include "platform/shellops/qt/DesktopShell.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <cstdlib>
#include <mutex>

namespace kv {
namespace {

constexpr int kRunTimeoutMs = 3000;

QStringList ToQStringList(const std::vector<std::string>& args)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(args.size()));
    for (const std::string& a : args)
        out << QString::fromStdString(a);
    return out;
}

std::mutex theDesktopLock;
std::shared_ptr<ShellLauncher> theLauncher;
std::shared_ptr<WallpaperBackend> theBackend;

} // namespace

bool QtProcessRunner::StartDetached(const std::string& program, const std::vector<std::string>& args)
{
    return QProcess::startDetached(QString::fromStdString(program), ToQStringList(args));
}

bool QtProcessRunner::Run(const std::string& program, const std::vector<std::string>& args, std::string* output)
{
    QProcess process;
    // Standard input is the null device, so a child that reads input gets end of file instead of
    // waiting out the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    if (output == nullptr)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), ToQStringList(args));
    if (!process.waitForFinished(kRunTimeoutMs)) {
        // A child still running after kRunTimeoutMs is killed and given up to one more second to
        // exit, and the call fails.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output != nullptr)
        *output = process.readAllStandardOutput().toStdString();
    // A crash counts as failure even when the reported exit code is 0.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::string DesktopEntryExec(const std::string& id)
{
    const QString name = QString::fromStdString(id);
    // Only a bare file name ending in ".desktop" is looked up, so an id containing '/' cannot
    // reach a file outside the applications folders.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !name.endsWith(QStringLiteral(".desktop")))
        return {};
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Each group header resets the flag, so only Exec= lines inside [Desktop Entry] count, and
        // the first such line wins.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5).toStdString();
    }
    return {};
}

DesktopLookup SystemDesktopLookup()
{
    DesktopLookup lookup;
    lookup.mimeForExtension = [](const std::string& extension) -> std::string {
        // The type is told by the name alone, as the extension decides it.
        const QString name = QString::fromStdString(extension.rfind('.', 0) == 0 ? "file" + extension : extension);
        const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault())
            return {};
        return type.name().toStdString();
    };
    lookup.desktopEntryExec = DesktopEntryExec;
    return lookup;
}

ShellLauncher& theShellLauncher()
{
    std::lock_guard<std::mutex> lock(theDesktopLock);
    if (!theLauncher)
        theLauncher = std::make_shared<DesktopShellLauncher>(std::make_shared<QtProcessRunner>(), SystemDesktopLookup());
    return *theLauncher;
}

void SetShellLauncher(std::shared_ptr<ShellLauncher> launcher)
{
    std::lock_guard<std::mutex> lock(theDesktopLock);
    theLauncher = std::move(launcher);
}

WallpaperBackend& theWallpaperBackend()
{
    std::lock_guard<std::mutex> lock(theDesktopLock);
    if (!theBackend) {
        const char* xdg = std::getenv("XDG_CURRENT_DESKTOP");
        // The variable is read once, when the first backend is built; if it is unset, an empty
        // string is passed.
        theBackend = std::make_shared<DesktopWallpaper>(std::make_shared<QtProcessRunner>(),
                                                        DesktopFromXdg(xdg ? xdg : ""));
    }
    return *theBackend;
}

void SetWallpaperBackend(std::shared_ptr<WallpaperBackend> backend)
{
    std::lock_guard<std::mutex> lock(theDesktopLock);
    theBackend = std::move(backend);
}

} // namespace kv
