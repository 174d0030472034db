#pragma once
// Shared pieces of the task form, wizard and profile editor tests: a profile
// list built in memory, a fully filled task record, and control lookup.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <string>

#include "core/ProfileList.h"
#include "core/TaskRecord.h"
#include "tests/shell/QtTestApp.h"

namespace kvtest {

// A base that makes the application before any widget member is built.
struct WithApp {
    WithApp() { TestApp(); }
};

template <typename T = QWidget> T* Ctl(const QWidget* parent, int id)
{
    return parent->findChild<T*>(QString::number(id));
}

// "root" (id 0, the Profiles tree's root) and three more with ids 1, 2, 3.
inline CProfileList MakeProfiles()
{
    CProfileList list("/nonexistent-kv-profiles.prf");
    const char* names[] = {"root", "Large pictures", "Small pictures", "Profil\xC3\xA9"};
    for (int i = 0; i < 4; ++i) {
        ProfileRecord p;
        p.name = names[i];
        p.id = i == 0 ? 0 : 1;
        list.AddProfile(p);
    }
    return list;
}

// A task with every field the form shows set, and the fields it does not
// show set too (remembered login, folder name, reserved words).
inline TaskRecord MakeTask()
{
    TaskRecord r;
    r.id = 7;
    r.name = "Caf\xE9 pictures";  // Windows-1252 bytes of an older project
    r.startUrl = "http://example.test/gallery/index.html";
    r.folderName = "Caf_ pictures";
    r.reserved = {1, 2, 3, 4, 5};
    r.checkState = 1;
    r.loginUrl = "http://example.test/login";
    r.rememberedLoginUrl = "http://example.test/after-login";
    r.rememberedLoginData = "session=abc; token=xyz";
    TaskOptions& o = r.options;
    o.profileId = 2;
    o.passwordRequired = 1;
    o.account = "me";
    o.password = "s3cret";
    o.pageInclude = "*.html\r\n*.htm";
    o.pageExclude = "*logout*\n*print*";  // bare LF, as a file made elsewhere may hold
    o.pictureInclude = "*.jpg";
    o.pictureExclude = "*thumb*";
    o.searchSequence = 1;
    o.pageScope = SCOPE_DIRECTORY_DEEPER;
    o.pictureScope = SCOPE_DOMAIN;
    o.depth = 5;
    o.loginMode = LOGIN_MANUAL_REMEMBER;
    o.scriptSupport = 0;
    o.script = "function OnPage()\r\n  return 1\r\nend";
    return r;
}

// Types `text` key by key, also characters beyond ASCII.
inline void KeyText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(w, QString(c));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// Clicks near the left end, where a wide check box or radio has its box.
inline void Click(QAbstractButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(std::min(8, b->width() / 2), b->height() / 2));
}

// Replaces an edit's text as typing would (select all, then type).
inline void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->del();
    KeyText(edit, text);
}
inline void Type(QPlainTextEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->textCursor().removeSelectedText();
    KeyText(edit, text);
}

} // namespace kvtest
