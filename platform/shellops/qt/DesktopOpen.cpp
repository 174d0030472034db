/*
 * Hands an allowed address to the desktop. OpenUrlWithDesktop checks the address, parses it with
 * QUrl, checks the re-encoded form, and then calls either the installed DesktopUrlLauncher or
 * DefaultLaunch. DefaultLaunch tries QDesktopServices first. If that fails, it asks xdg-mime for
 * the scheme's default desktop file and starts that file's Exec= command detached, with the
 * address appended as the last argument. The installed launcher is the only shared state, and
 * theLauncherLock guards it.
 */
#include "platform/shellops/qt/DesktopOpen.h"
#include "platform/shellops/qt/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <mutex>

namespace kv {
namespace {

std::mutex theLauncherLock;
DesktopUrlLauncher theLauncher;

// The Exec= line of the default handler's desktop file for `scheme`.
QString DefaultHandlerExec(const QString& scheme)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForFinished(3000) || query.exitCode() != 0)
        return {};
    const QString desktopFile = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    return QString::fromStdString(DesktopEntryExec(desktopFile.toStdString()));
}

bool DefaultLaunch(const QUrl& url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    const QString exec = DefaultHandlerExec(url.scheme());
    std::vector<std::string> args = ExecLineArguments(exec.toStdString());
    if (args.empty())
        return false;
    QStringList rest;
    for (size_t i = 1; i < args.size(); ++i)
        rest << QString::fromStdString(args[i]);
    // The address is added as one argument in fully encoded form, and no shell is involved, so
    // characters in it cannot split it into more arguments.
    rest << url.toString(QUrl::FullyEncoded);
    return QProcess::startDetached(QString::fromStdString(args[0]), rest);
}

} // namespace

bool OpenUrlWithDesktop(std::string_view url, UrlSchemes allowed)
{
    if (!IsOpenableUrl(url, allowed))
        return false;
    const QUrl qurl = QUrl::fromEncoded(QByteArray(url.data(), static_cast<qsizetype>(url.size())),
                                        QUrl::TolerantMode);
    // Tolerant parsing can change the text, so the form that will actually be launched is checked
    // a second time.
    if (!qurl.isValid() || !IsOpenableUrl(qurl.toString(QUrl::FullyEncoded).toStdString(), allowed))
        return false;
    DesktopUrlLauncher launcher;
    {
        std::lock_guard<std::mutex> lock(theLauncherLock);
        // The launcher is copied under the lock and called after the lock is released, so a slow
        // launcher, or one that calls SetDesktopUrlLauncher, neither holds nor re-takes the lock.
        launcher = theLauncher;
    }
    return launcher ? launcher(qurl) : DefaultLaunch(qurl);
}

void SetDesktopUrlLauncher(DesktopUrlLauncher launcher)
{
    std::lock_guard<std::mutex> lock(theLauncherLock);
    theLauncher = std::move(launcher);
}

} // namespace kv
