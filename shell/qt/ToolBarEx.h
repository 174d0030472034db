#pragma once
// The main frame's toolbar (control id 0xE800) on a background picture
// stretched over the whole bar.
#include <QPixmap>
#include <QToolBar>

namespace kv {

class CToolBarEx : public QToolBar {
    Q_OBJECT
public:
    static constexpr int AFX_IDW_TOOLBAR = 0xE800;
    explicit CToolBarEx(QWidget* parent = nullptr);

    // Sets the background; a null picture draws the program's own.
    void SetBackground(const QPixmap& background);
    const QPixmap& Background() const { return background_; }
    // The program's own background: a soft vertical shade of the face colour.
    static QPixmap DefaultBackground(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background_;
};

} // namespace kv
