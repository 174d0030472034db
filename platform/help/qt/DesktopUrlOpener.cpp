#include "platform/help/qt/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/help/Help.h"

namespace kv {

void InstallDesktopUrlOpener()
{
    SetUrlOpener([](const std::string& url) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    });
}

} // namespace kv
