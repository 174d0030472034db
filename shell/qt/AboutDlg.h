#pragma once
// The About box (dialog 100): the program's banner across the top and a
// frame along the bottom; its default "&Close" button is hidden, and a left
// click anywhere in the box closes it as OK.
#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 100 };
    explicit CAboutDlg(QWidget* parent = nullptr);
    int DoModal();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
