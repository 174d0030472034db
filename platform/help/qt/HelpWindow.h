#pragma once
// The help window ("aux"): one window that shows the help pages, with
// Contents, Back, Forward and Index buttons and a search field. It belongs
// to the window help was asked from (a modal dialog's help stays usable
// beside the dialog) and closes with it; the next request makes a new one.
#include <QWidget>

#include <string>

#include "platform/help/Help.h"

class QLineEdit;
class QTextBrowser;

namespace kv {

class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kName = "aux";

    explicit CHelpWindow(QWidget* owner);

    // Shows `place` (its page scrolled to its section) and raises the window.
    bool ShowPlace(const HelpPlace& place, std::string& why);
    // Lists the sections that hold every word of `words`.
    void Search(const QString& words);

    QTextBrowser* Browser() const { return browser_; }
    QLineEdit* SearchField() const { return find_; }

    // The help window shown now, if any.
    static CHelpWindow* Current();

private:
    QTextBrowser* browser_ = nullptr;
    QLineEdit* find_ = nullptr;
    std::string folder_;
};

// Installs the help display of the program: pages in the help window, and a
// message box that says why when help cannot be opened.
void InstallHelpWindow();

} // namespace kv
