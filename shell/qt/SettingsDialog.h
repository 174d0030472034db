#pragma once
// A modal dialog hosting pages beside a tree (dialog 320, or another
// template of the same layout): tree 1099, page frame 1100, caption bar
// 1101, OK 1, Cancel 2, "Help" 1150. Selecting a tree item shows its page
// in the frame, with the page's caption in the caption bar.
//
// How a caller uses it:
//   CSettingsDialog dlg(owner);
//   auto* page = dlg.AddPage<CWzd_1>(caption, CWzd_1::IDD);
//   dlg.SetTitle(title);
//   page->m_strName = ...;                 // fill the values
//   if (dlg.DoModal() == IDOK) {
//       ... = page->m_strName;             // read the values
//       dlg.DestroyPages();                // pages are deleted here
//   }
// Pages are made lazily, the first time they are shown; OK validates only
// the pages that were made (the rest hand back what the caller put in), and
// stays open when a value fails, on the page of that value. Cancel and
// Escape in any page end the dialog as IDCANCEL and delete the pages.
// AddPage works only before the dialog opens.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages/MessageTarget.h"
#include "shell/qt/SettingsPage.h"

class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class CPrefsStatic;

class CSettingsDialog : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 320 };
    static constexpr const char* kHelpPath = "Kestrovane.chm::optionsdialogbox.htm>aux";

    explicit CSettingsDialog(QWidget* owner = nullptr);
    CSettingsDialog(int templateId, QWidget* owner);
    ~CSettingsDialog() override;

    // Adds a page of class Page (made with its template id); nullptr once
    // the dialog is open.
    template <class Page>
    Page* AddPage(const std::string& caption, int templateId, const std::string& parentCaption = {})
    {
        return static_cast<Page*>(
            AddPage([] { return std::make_unique<Page>(); }, caption, templateId, parentCaption));
    }
    // A page made by `factory`; an empty factory adds a plain group item.
    CSettingsPage* AddPage(const std::function<std::unique_ptr<CSettingsPage>()>& factory,
                           const std::string& caption, int templateId, const std::string& parentCaption = {});
    void SetTitle(const std::string& title);
    // After the first page is shown, move the focus to its first field.
    void SetTabFocus(bool on) { m_bTabFocus = on; }

    // IDOK or IDCANCEL (-1 when a quit message ended it).
    int DoModal();
    void DestroyPages();

    // The steps of the dialog, callable without running it modally.
    bool OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnHelp();
    // Shows the page of tree item `index` (pre-order), as a click would.
    void SelectPage(int index);

    // The help path of the dialog ("Kestrovane.chm::<topic>>aux"); Help
    // shows that topic at the section of the page on show.
    const std::string& HelpPath() const { return m_strHelpPath; }
    CSettingsPage* CurrentPage() const;
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CSettingsPage* Page(int index) const { return m_pages[static_cast<size_t>(index)]->page.get(); }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    std::string m_strHelpPath = kHelpPath;

private:
    struct _PageInfo {
        bool selfDeleting = false;  // always 0 here: the dialog deletes its pages
        int templateId = 0;
        std::unique_ptr<CSettingsPage> page;
        std::string caption;
        std::string parentCaption;
        QTreeWidgetItem* item = nullptr;
    };

    void BuildControls(int templateId);
    QTreeWidgetItem* FindItem(const std::string& caption) const;
    void ShowPage(_PageInfo* info, bool show);
    void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    _PageInfo* InfoOf(const QTreeWidgetItem* item) const;
    void OpenHelp(const std::string& path);

    std::vector<std::unique_ptr<_PageInfo>> m_pages;
    std::string m_strTitle;
    int m_templateId = IDD;
    bool m_bTabFocus = false;
    bool m_created = false;
    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_frame = nullptr;
    CPrefsStatic* m_caption = nullptr;
    HWND hwnd_ = nullptr;
};

} // namespace kv
