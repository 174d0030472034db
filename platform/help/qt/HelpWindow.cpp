#include "platform/help/qt/HelpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/help/HelpSearch.h"

namespace kv {
namespace {

const QString kTitle = QStringLiteral("Kestrovane Help");

QPointer<CHelpWindow> g_window;

// Help asked from a modal dialog belongs to that dialog, so that it can be
// used while the dialog is up; otherwise to the active window.
QWidget* HelpOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active->window() == g_window ? g_window->parentWidget() : active->window();
    return g_window ? g_window->parentWidget() : nullptr;
}

bool IsSearchPage(const std::string& file)
{
    static const std::string kSearch = "/" + HelpCommandTopic(HelpCommand::Search);
    return file.size() >= kSearch.size() && file.compare(file.size() - kSearch.size(), kSearch.size(), kSearch) == 0;
}

} // namespace

CHelpWindow::CHelpWindow(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(kName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("page"));
    browser_->setOpenExternalLinks(true);
    browser_->document()->setDocumentMargin(fontMetrics().averageCharWidth() * 2);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(QStringLiteral("Contents"), this, [] { ShowHelpTopic(HelpCommandTopic(HelpCommand::Contents)); });
    QAction* back = bar->addAction(QStringLiteral("Back"), browser_, &QTextBrowser::backward);
    QAction* forward = bar->addAction(QStringLiteral("Forward"), browser_, &QTextBrowser::forward);
    bar->addAction(QStringLiteral("Index"), this, [] { ShowHelpTopic(HelpCommandTopic(HelpCommand::Index)); });
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? kTitle : title);
    });

    find_ = new QLineEdit(this);
    find_->setObjectName(QStringLiteral("find"));
    find_->setPlaceholderText(QStringLiteral("Find in help"));
    find_->setClearButtonEnabled(true);
    find_->setMaximumWidth(find_->fontMetrics().averageCharWidth() * 28);
    bar->addSeparator();
    bar->addWidget(find_);
    connect(find_, &QLineEdit::returnPressed, this, [this] { Search(find_->text()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(browser_, 1);

    // About 110 characters wide and 40 lines high, within the screen.
    const QFontMetrics fm = fontMetrics();
    QSize size(fm.averageCharWidth() * 110, fm.height() * 40);
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);
}

CHelpWindow* CHelpWindow::Current() { return g_window; }

bool CHelpWindow::ShowPlace(const HelpPlace& place, std::string& why)
{
    const QFileInfo info(QString::fromStdString(place.file));
    if (!info.isReadable()) {
        why = "The help page \"" + place.file + "\" cannot be read.";
        return false;
    }
    folder_ = info.absolutePath().toStdString() + "/";
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (!place.anchor.empty())
        url.setFragment(QString::fromStdString(place.anchor));
    if (browser_->source() == url && place.anchor.empty())
        browser_->verticalScrollBar()->setValue(0);
    browser_->setSource(url);
    show();
    raise();
    activateWindow();
    if (IsSearchPage(place.file))
        find_->setFocus();
    return true;
}

void CHelpWindow::Search(const QString& words)
{
    find_->setText(words);
    QString html = QStringLiteral("<html><head><title>Search</title></head><body><h1>Search: %1</h1>")
                       .arg(words.toHtmlEscaped());
    const std::vector<HelpHit> hits = SearchHelp(folder_, words.toStdString());
    if (hits.empty()) {
        html += QStringLiteral("<p>No topic holds all of these words. Try fewer words, or shorter ones.</p>");
    } else {
        html += QStringLiteral("<p>Topics that hold all of these words:</p><ul>");
        for (const HelpHit& hit : hits) {
            QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder_ + hit.page));
            if (!hit.anchor.empty())
                url.setFragment(QString::fromStdString(hit.anchor));
            html += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                        .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(),
                             QString::fromStdString(hit.title).toHtmlEscaped());
        }
        html += QStringLiteral("</ul>");
    }
    browser_->setHtml(html + QStringLiteral("</body></html>"));
    setWindowTitle(kTitle + QStringLiteral(" - Search"));
}

void InstallHelpWindow()
{
    HelpDisplay display;
    display.show = [](const HelpPlace& place, std::string& why) {
        QWidget* owner = HelpOwner();
        if (g_window && g_window->parentWidget() != owner) {
            g_window->close();
            g_window = nullptr;
        }
        if (!g_window)
            g_window = new CHelpWindow(owner);
        return g_window->ShowPlace(place, why);
    };
    display.fail = [](const std::string& why) {
        QMessageBox box(QMessageBox::Warning, kTitle, QStringLiteral("The help could not be opened."),
                        QMessageBox::Ok, HelpOwner());
        box.setObjectName(QStringLiteral("HelpFailure"));
        box.setInformativeText(QString::fromStdString(why));
        box.exec();
    };
    SetHelpDisplay(std::move(display));
}

} // namespace kv
