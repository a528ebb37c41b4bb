// The length limits on what is typed into the new-event window's edits.
#include "app/events/Typing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

bool typingFits(qsizetype current, qsizetype selected, qsizetype inserted, int length)
{
    return inserted == 0 || current - selected + inserted <= length;
}

namespace {

class TypingLimit : public QObject
{
public:
    TypingLimit(QLineEdit *edit, int length) : QObject(edit), m_edit(edit), m_length(length) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit)
            return false;
        qsizetype inserted = 0;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Paste)) {
                inserted = QGuiApplication::clipboard()->text().size();
            } else if (!(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
                const QString text = key->text();
                if (!text.isEmpty() && text.at(0).isPrint())
                    inserted = text.size();
            }
        } else if (event->type() == QEvent::InputMethod) {
            inserted = static_cast<QInputMethodEvent *>(event)->commitString().size();
        }
        // The text the program set may already be longer than the limit: the
        // limit binds what is typed, so such a text only ever gets shorter.
        if (typingFits(m_edit->text().size(), m_edit->selectedText().size(), inserted, m_length))
            return false;
        event->accept();
        return true;
    }

private:
    QLineEdit *m_edit;
    int m_length;
};

} // namespace

void limitTyping(QLineEdit *edit, int length) { edit->installEventFilter(new TypingLimit(edit, length)); }
