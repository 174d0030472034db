#pragma once
// The rating choice of the picture views' "rate checked pictures" (dialog
// 436): list 1010 "No Rating", "Rating 1" .. "Rating 5"; OK (1), Cancel (2).
#include <QDialog>

#include "platform/messages/MessageTarget.h"

class QComboBox;

namespace kv {

class CDlgSelRating : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 436 };
    explicit CDlgSelRating(QWidget* parent = nullptr);
    ~CDlgSelRating() override;

    int m_nRating = 0;         // the list's selected index
    char m_cRating = '0';      // the result: '1'..'5', else '0'

    int DoModal();  // IDOK or IDCANCEL
    bool OnInitDialog();
    void OnOK();
    // The rating character for a list index.
    static char RatingChar(int index);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void accept() override { OnOK(); }

private:
    QComboBox* list_ = nullptr;
};

} // namespace kv
