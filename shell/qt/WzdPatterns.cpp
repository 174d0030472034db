/*
 * Builds the two multi-line pattern edits of a wizard page and moves their text to and from
 * m_strInclude and m_strExclude. BuildControls stacks two titled groups, include (1060) over
 * exclude (1061), with equal stretch. Subclass constructors supply the titles and byte limits. The
 * edits exist only after BuildControls, so it must run before DoDataExchange.
 */
#include "shell/qt/WzdPatterns.h"

#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {
namespace {

// Enter goes to the dialog's default button; Ctrl+Enter starts a new line.
class EnterToDefault : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Ctrl+Enter inserts the newline itself and still consumes the key, so the edit never also
        // handles the Return.
        if (key->modifiers() & Qt::ControlModifier) {
            if (auto* edit = qobject_cast<QPlainTextEdit*>(watched))
                edit->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        // A plain Enter accepts the top-level window if it is a dialog. The key is consumed either
        // way, so the edit never gets a new line from it.
        if (auto* dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(watched)->window()))
            dialog->accept();
        return true;
    }
};

QPlainTextEdit* PatternEdit(QWidget* page, QVBoxLayout* layout, const char* title, int id, size_t maxBytes)
{
    QGroupBox* group = NewGroup(page, title);
    auto* inner = new QVBoxLayout(group);
    QPlainTextEdit* edit = NewMultiEdit(group, id, maxBytes);
    // The filter is parented to the edit, so it is deleted along with the edit.
    edit->installEventFilter(new EnterToDefault(edit));
    inner->addWidget(edit);
    layout->addWidget(group, 1);
    return edit;
}

} // namespace

CWzdPatterns::CWzdPatterns(int templateId, const char* includeTitle, const char* excludeTitle,
                           size_t includeMax, size_t excludeMax)
    : CSettingsPage(templateId), includeTitle_(includeTitle), excludeTitle_(excludeTitle),
      includeMax_(includeMax), excludeMax_(excludeMax)
{
}

void CWzdPatterns::BuildControls(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    m_include = PatternEdit(page, layout, includeTitle_, 1060, includeMax_);
    m_exclude = PatternEdit(page, layout, excludeTitle_, 1061, excludeMax_);
}

void CWzdPatterns::DoDataExchange(CDataExchange& dx)
{
    dx.Text(m_include, m_strInclude);
    dx.Text(m_exclude, m_strExclude);
}

} // namespace kv
