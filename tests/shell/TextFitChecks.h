#pragma once
// Checks that the texts of windows show whole, at 100% and 200%: the running test repeats itself in a
// child process with the desktop scaled to 200% (QT_SCALE_FACTOR=2), where
// the windows keep their logical sizes but draw with fonts of twice the
// pixels, whose widths do not scale exactly. And the desktop fonts the
// checks use: those of a Debian desktop that are installed here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace kvtest {

inline bool AtDoubleScale() { return qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"); }

// Runs the current test again at 200%; true when it passed there. In the
// child run itself it checks that the scale took, and returns true.
inline bool AlsoAtDoubleScale()
{
    if (AtDoubleScale()) {
        EXPECT_EQ(qGuiApp->devicePixelRatio(), 2.0);
        return true;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                            QString::fromUtf8(info->name()))});
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the run at 200% did not end";
        return false;
    }
    const QString output = QString::fromUtf8(child.readAll());
    const bool ran = output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && ran;
    EXPECT_TRUE(passed) << "at 200%:\n" << output.toStdString();
    return passed;
}

// The sans-serif families of Debian's desktops that are installed (DejaVu
// Sans always is: the setup installs it).
inline QStringList DesktopFonts()
{
    QStringList found;
    const QStringList installed = QFontDatabase::families();
    for (const char* family : {"DejaVu Sans", "Noto Sans", "Cantarell"})
        if (installed.contains(QString::fromLatin1(family)))
            found << QString::fromLatin1(family);
    return found;
}

// `text` with every digit made `digit`: a value of the same form, so that a
// check can try each digit as the widest.
inline QString WithDigits(QString text, QChar digit)
{
    for (QChar& c : text)
        if (c.isDigit())
            c = digit;
    return text;
}

// Every label and button shown in `window` is at least as wide as its text
// needs (labels that wrap their text aside).
inline void ExpectTextsWhole(const QWidget& window)
{
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        QString text;
        int needed = 0;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->wordWrap())
                continue;
            text = label->text();
            needed = label->minimumSizeHint().width();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            text = button->text();
            needed = button->sizeHint().width();
        }
        if (!text.isEmpty()) {
            EXPECT_GE(w->width(), needed) << "\"" << text.toStdString() << "\" of " << w->objectName().toStdString();
        }
    }
}

} // namespace kvtest
