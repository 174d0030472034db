#pragma once
// A light-blue container for controls (brush RGB(235, 240, 249)): children
// are drawn on it with a transparent text background, commands sent to the
// frame's window go on to its parent's, and each child's tool tip is the
// string whose id is the child's control id (its objectName).
#include <QFrame>

#include "platform/messages/MessageTarget.h"

namespace kv {

class CStaticFrame : public QFrame, public MessageTarget {
    Q_OBJECT
public:
    explicit CStaticFrame(QWidget* parent = nullptr, int ctrlId = 0);
    ~CStaticFrame() override;

    // Registers the frame as a window below the nearest ancestor window.
    HWND Attach(int ctrlId);
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static QColor BrushColor();

protected:
    void childEvent(QChildEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetChildTip(QObject* child);
};

} // namespace kv
