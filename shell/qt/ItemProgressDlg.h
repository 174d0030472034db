#pragma once
// The common part of the small modeless progress dialogs that watch a long
// loop on the user-interface thread: a total, a step per item with up to two
// kind counters, and a cancel flag. The caller creates the dialog, drives it
// item by item, pumps its messages and polls the flag; Cancel only sets the
// flag, and the dialog ends itself (hidden, with OK) at the total.
//
// Control ids: progress bar 1130, total 1131, kind 1 count 1132, kind 0 count
// 1133, Cancel 2.
#include <QDialog>
#include <QString>

#include <cstdint>

#include "platform/messages/MessageTarget.h"

class QLabel;

namespace kv {

class CXProgress;

class CItemProgressDlg : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    ~CItemProgressDlg() override;

    // Makes the dialog a window of `owner` (may be nullptr), blocking input to
    // the other windows while it shows, and initialises it. The caller shows it.
    bool Create(QWidget* owner);
    HWND GetSafeHwnd() const { return hwnd_; }

    void Begin(int32_t total);
    void Step(int kind);
    // Many steps at once (`kind0` of kind 0, `kind1` of kind 1), shown with
    // one change of each control: a fast loop steps in batches.
    void Steps(int32_t kind0, int32_t kind1);
    bool IsCancelled() const { return m_bCancel; }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Escape, the close box and Cancel all come here.
    void reject() override;

    int32_t m_nTotal = 0;
    int32_t m_nDone = 0;
    int32_t m_nKind0 = 0;  // shown in 1133
    int32_t m_nKind1 = 0;  // shown in 1132
    int32_t m_nLastPercent = 0;
    bool m_bCancel = false;

protected:
    struct Texts {
        int idd;
        QString caption;
        QString group;
        // The captions of labels 1131, 1132 and 1133; empty: no labels.
        QString totalLabel;
        QString kind1Label;
        QString kind0Label;
    };
    explicit CItemProgressDlg(const Texts& texts, QWidget* parent = nullptr);

    virtual bool OnInitDialog();
    virtual void OnCancel();

    CXProgress* progress_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* kind1_ = nullptr;
    QLabel* kind0_ = nullptr;

private:
    // The bar (when its percent grew), the changed counts, and the end at the total.
    void ShowSteps(bool kind0Changed, bool kind1Changed);

    HWND hwnd_ = nullptr;
};

} // namespace kv
