#pragma once
// An up-down control beside a number edit (its buddy): the arrows step the
// edit's number by one within the spin range, which may be narrower than
// what the dialog accepts on OK. Typing is left to the edit; nothing here
// corrects a typed value.
#include <QWidget>

class QBoxLayout;
class QGroupBox;
class QLineEdit;
class QToolButton;

namespace kv {

class CSpinButton : public QWidget {
    Q_OBJECT
public:
    CSpinButton(QWidget* parent, int id, QLineEdit* buddy);
    void SetRange(int lower, int upper);
    int Lower() const { return lower_; }
    int Upper() const { return upper_; }
    // One step up (+1) or down (-1), as a click on an arrow.
    void Step(int delta);

private:
    QLineEdit* buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int lower_ = 0;
    int upper_ = 100;
};

// A number edit (`editId`) with its up-down control (`spinId`, 0 for none)
// added to `row`; the spin steps within [lower, upper].
QLineEdit* NewSpinEdit(QWidget* parent, QBoxLayout* row, int editId, int spinId, int lower, int upper);

// One line "label [edit][spin] unit" appended to `group`'s box layout; the
// label is the edit's buddy. An empty unit keeps the unit's room.
QLineEdit* NewNumberLine(QGroupBox* group, const char* label, int editId, int spinId, int lower, int upper,
                         const char* unit);

} // namespace kv
