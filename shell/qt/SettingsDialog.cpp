/*
 * A two-pane options dialog: pages are registered with AddPage before it opens, each as a factory,
 * a caption, a template id and the caption of its parent. DoModal registers the window, then
 * OnInitDialog builds the tree, nesting each item under an earlier item whose caption matches its
 * parent caption, and selects the first page. A page's window is made the first time its item
 * becomes current and then kept in the stacked frame. OK checks each page that has a window and
 * stays on the first that fails; Cancel and destruction destroy the page windows.
 */
#include "shell/qt/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "platform/help/Help.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/messages/WindowMessages.h"
#include "platform/text/Text.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/FormLook.h"
#include "shell/qt/PrefsStatic.h"

namespace kv {
namespace {

// Leaves are not expanded; every item with children is, down the whole subtree.
void ExpandWithChildren(QTreeWidgetItem* item)
{
    if (item->childCount() == 0)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandWithChildren(item->child(i));
}

// The first control of `page` that Tab would reach.
QWidget* FirstField(QWidget* page)
{
    // Walks the focus chain from the page until it wraps back to it, taking the first descendant
    // that takes Tab focus, is enabled and would show with the page.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page))
            return w;
    return nullptr;
}

} // namespace

CSettingsDialog::CSettingsDialog(QWidget* owner) : CSettingsDialog(IDD, owner) {}

CSettingsDialog::CSettingsDialog(int templateId, QWidget* owner) : QDialog(owner)
{
    BuildControls(templateId);
}

CSettingsDialog::~CSettingsDialog()
{
    UnregisterWidget(this);
    DestroyPages();
}

void CSettingsDialog::BuildControls(int templateId)
{
    m_templateId = templateId;
    setObjectName(QString::number(templateId));
    setWindowTitle(QStringLiteral("Options"));

    m_tree = new QTreeWidget(this);
    SetControlId(m_tree, 1099);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Fixed width: the text "Picture URL Filter" plus 48 pixels, so the page frame takes all the
    // rest.
    m_tree->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("Picture URL Filter")) + 48);

    m_caption = NewCaptionBar(this, 1101, 0);
    m_frame = new QStackedWidget(this);
    SetControlId(m_frame, 1100);
    m_frame->setContentsMargins(2, 2, 2, 2);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = NewButton(this, 1, "OK");
    QPushButton* cancel = NewButton(this, 2, "Cancel");
    QPushButton* help = NewButton(this, 1150, "Help");
    ok->setDefault(true);
    // Button ids 1, 2 and 1150 follow the dialog-template convention for OK, Cancel and Help.
    for (QPushButton* b : {ok, cancel, help})
        buttons->addWidget(b);
    connect(ok, &QPushButton::clicked, this, &CSettingsDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CSettingsDialog::OnCancel);
    connect(help, &QPushButton::clicked, this, &CSettingsDialog::OnHelp);

    auto* right = new QVBoxLayout;
    right->addWidget(m_caption);
    right->addWidget(m_frame, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    // Each change of the current item hides the previous page and shows the new one through
    // OnSelChanged.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CSettingsDialog::OnSelChanged);
}

CSettingsPage* CSettingsDialog::AddPage(const std::function<std::unique_ptr<CSettingsPage>()>& factory,
                                        const std::string& caption, int templateId,
                                        const std::string& parentCaption)
{
    // Once the tree is built nothing is added and null is returned; without a factory the entry
    // gets a tree item but no page.
    if (m_created)
        return nullptr;
    auto info = std::make_unique<_PageInfo>();
    info->templateId = templateId;
    if (factory)
        info->page = factory();
    info->caption = caption;
    info->parentCaption = parentCaption;
    CSettingsPage* page = info->page.get();
    m_pages.push_back(std::move(info));
    return page;
}

void CSettingsDialog::SetTitle(const std::string& title)
{
    m_strTitle = title;
    // Before the dialog is built the title is only stored; OnInitDialog applies it.
    if (m_created)
        setWindowTitle(QString::fromStdString(title));
}

QTreeWidgetItem* CSettingsDialog::FindItem(const std::string& caption) const
{
    // An empty parent caption makes a top-level item.
    if (caption.empty())
        return nullptr;
    // Pre-order: first child, else next sibling, else an ancestor's next sibling.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (EqualsNoCase((*it)->text(0).toStdString(), caption))
            return *it;
    return nullptr;
}

bool CSettingsDialog::OnInitDialog()
{
    // m_created is cleared only when DoModal's run ends, so a second call during a run builds
    // nothing.
    if (m_created)
        return true;
    m_created = true;
    setWindowTitle(QString::fromStdString(m_strTitle));
    for (auto& info : m_pages) {
        // The match ignores case and takes the first in pre-order; a parent added after its child
        // is not found yet, so that child goes to the top level.
        QTreeWidgetItem* parent = FindItem(info->parentCaption);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(info->caption));
        info->item = item;
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        ExpandWithChildren(m_tree->topLevelItem(i));
    if (!m_pages.empty()) {
        // Selecting the first item shows its page.
        m_tree->setCurrentItem(m_pages.front()->item);
        m_tree->scrollToItem(m_pages.front()->item);
        // Focus goes to the first field only with m_bTabFocus set and a page window already made
        // by the selection above.
        if (m_bTabFocus && m_pages.front()->page && m_pages.front()->page->GetSafeHwnd())
            if (QWidget* first = FirstField(m_pages.front()->page->GetSafeHwnd()))
                first->setFocus(Qt::TabFocusReason);
    }
    return true;
}

CSettingsDialog::_PageInfo* CSettingsDialog::InfoOf(const QTreeWidgetItem* item) const
{
    // Linear search; null for a null item or one with no entry.
    for (const auto& info : m_pages)
        if (info->item == item)
            return info.get();
    return nullptr;
}

void CSettingsDialog::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // The previous page is handled before the new one, so the caption ends with the new page's
    // text.
    if (_PageInfo* old = InfoOf(previous))
        ShowPage(old, false);
    if (_PageInfo* now = InfoOf(current))
        ShowPage(now, true);
}

void CSettingsDialog::ShowPage(_PageInfo* info, bool show)
{
    // Cleared first, so the caption stays empty when the page is hidden or its window cannot be
    // made.
    m_caption->SetWindowText(QString());
    if (CSettingsPage* page = info->page.get()) {
        // Made on first show and added to the stack once; later shows reuse the same window.
        if (!page->GetSafeHwnd() && show) {
            // A page whose window cannot be made is simply not shown.
            if (!page->Create(m_frame) && !page->GetSafeHwnd())
                return;
            m_frame->addWidget(page->GetSafeHwnd());
        }
        if (QWidget* wnd = page->GetSafeHwnd()) {
            // Hiding needs no step of its own: the stacked frame shows only its current widget.
            if (show) {
                m_frame->setCurrentWidget(wnd);
                wnd->setFocus(Qt::OtherFocusReason);
                // Keeps the tree in step when the page was shown other than by a tree selection.
                if (m_tree->currentItem() != info->item)
                    m_tree->setCurrentItem(info->item);
            }
        }
    }
    if (show)
        m_caption->SetWindowText(QString::fromStdString(info->caption));
}

void CSettingsDialog::SelectPage(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < PageCount())
        m_tree->setCurrentItem(m_pages[static_cast<size_t>(index)]->item);
}

CSettingsPage* CSettingsDialog::CurrentPage() const
{
    // Null when no item is current, it has no entry, or its entry has no page.
    _PageInfo* info = InfoOf(m_tree->currentItem());
    return info ? info->page.get() : nullptr;
}

int CSettingsDialog::DoModal()
{
    // The window is registered once and its handle kept for later runs.
    if (!hwnd_)
        hwnd_ = RegisterWidget(this, this, 0);
    OnInitDialog();
    const int result = RunModalDialog(*this);
    m_created = false;
    // Accepted and Rejected become IDOK and IDCANCEL; any other done() code passes through
    // unchanged.
    return result == QDialog::Accepted ? IDOK : result == QDialog::Rejected ? IDCANCEL : result;
}

void CSettingsDialog::OnOK()
{
    for (auto& info : m_pages) {
        CSettingsPage* page = info->page.get();
        // Skips pages with no page object or no window, and pages whose UpdateData(true) succeeds;
        // pages after the first failure are not checked.
        if (!page || !page->GetSafeHwnd() || page->UpdateData(true))
            continue;
        // Stay open, on the page of the value that failed.
        QWidget* failed = page->FailedControl();
        // Showing the failed page's item selects it through OnSelChanged, making its window
        // current.
        m_tree->setCurrentItem(info->item);
        if (failed) {
            failed->setFocus(Qt::OtherFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(failed))
                edit->selectAll();
        }
        return;
    }
    // Accepted only when every checked page passed; page windows are kept until DestroyPages runs.
    done(QDialog::Accepted);
}

void CSettingsDialog::OnCancel()
{
    // Page windows are destroyed before the dialog closes as rejected.
    DestroyPages();
    done(QDialog::Rejected);
}

void CSettingsDialog::DestroyPages()
{
    // Every window is destroyed before any page is released; entries marked selfDeleting keep
    // their page object.
    for (auto& info : m_pages)
        if (info->page)
            info->page->DestroyWindow();
    for (auto& info : m_pages)
        if (!info->selfDeleting)
            info->page.reset();
}

void CSettingsDialog::OnHelp() { OpenHelp(m_strHelpPath); }

// The help path names the dialog's topic; Help opens it at the section of
// the page on show.
void CSettingsDialog::OpenHelp(const std::string& helpPath)
{
    const _PageInfo* info = InfoOf(m_tree->currentItem());
    const std::string topic = HelpPathTopic(helpPath);
    // With a current page the topic is narrowed to that page's template id; otherwise the dialog's
    // topic alone is shown.
    ShowHelpTopic(info ? HelpPageTopic(topic, info->templateId) : topic);
}

LRESULT CSettingsDialog::WndProc(UINT message, WPARAM, LPARAM)
{
    // Closing the window acts as Cancel; every message returns 0.
    if (message == WM_CLOSE)
        OnCancel();
    return 0;
}

} // namespace kv
