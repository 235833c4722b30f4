#include "gbktextguard.h"

#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "qorctrls.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {
const char *const kGuarded = "quelboGbkGuarded";

// The document keeps a new paragraph (Enter, a pasted line break) as U+2029 and a line break
// (Shift+Enter) as U+2028; its text goes out as plain text, where both are a line feed.
QString plainOf(QString Raw)
{
    for (QChar &c : Raw)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return Raw;
}

// Compares each change of the document with the text before it: whichever way it came (keys, paste,
// drop, the input method's commit), a change made while the editor has the focus that brings in a
// character GBK cannot hold is undone in place and the clerk told why. A text the program sets
// (a record loaded) is not the clerk's to be told about; the gateway keeps it from the server.
class MultiLineGuard : public QObject
{
public:
    MultiLineGuard(QWidget *Edit, QTextDocument *Doc)
        : QObject(Edit), m_edit(Edit), m_doc(Doc), m_last(Doc->toRawText())
    {
        connect(Doc, &QTextDocument::contentsChanged, this, &MultiLineGuard::changed);
    }

private:
    void changed()
    {
        if (m_busy || m_doc.isNull())
            return;
        const QString now = m_doc->toRawText();
        if (now == m_last)
            return;
        if (m_edit->hasFocus() && takeBack(now))
            return;
        m_last = now;
    }

    bool takeBack(const QString &now)
    {
        const qsizetype common = std::min(now.size(), m_last.size());
        qsizetype head = 0;
        while (head < common && now.at(head) == m_last.at(head))
            ++head;
        if (head > 0 && now.at(head - 1).isHighSurrogate())
            --head;
        qsizetype tail = 0;
        while (tail < common - head && now.at(now.size() - 1 - tail) == m_last.at(m_last.size() - 1 - tail))
            ++tail;
        if (tail > 0 && now.at(now.size() - tail).isLowSurrogate())
            --tail;
        const qsizetype added = now.size() - head - tail;
        const QString unheld = Gbk::unheldChars(plainOf(now.mid(head, added)));
        if (unheld.isEmpty())
            return false;
        m_busy = true;
        QTextCursor c(m_doc);
        c.setPosition(int(head));
        c.setPosition(int(head + added), QTextCursor::KeepAnchor);
        c.insertText(m_last.mid(head, m_last.size() - head - tail));
        m_busy = false;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(m_edit))
            plain->setTextCursor(c);
        else if (auto *rich = qobject_cast<QTextEdit *>(m_edit))
            rich->setTextCursor(c);
        TellUnheldChars(m_edit, unheld);
        return true;
    }

    QWidget *m_edit;
    QPointer<QTextDocument> m_doc;
    QString m_last;
    bool m_busy = false;
};
} // namespace

void GuardGbkText(QWidget *Edit)
{
    if (!Edit || Edit->property(kGuarded).toBool())
        return;
    QTextDocument *doc = nullptr;
    auto *line = qobject_cast<QLineEdit *>(Edit);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(Edit))
        doc = plain->document();
    else if (auto *rich = qobject_cast<QTextEdit *>(Edit))
        doc = rich->document();
    if (!line && !doc)
        return;
    // a local file's name never reaches the server
    if (qobject_cast<QFileDialog *>(Edit->window()))
        return;
    Edit->setProperty(kGuarded, true);
    if (line) {
        if (!line->validator())
            RefuseUnheldChars(line);
        return;
    }
    new MultiLineGuard(Edit, doc);
}

const QString TGbkTextGuard::UnsentText = QStringLiteral("数据中有系统的文字编码(GBK)不支持的字符【%1】，数据未提交！");

TGbkTextGuard::TGbkTextGuard(QObject *Owner) : QObject(Owner)
{
    qApp->installEventFilter(this);
    // a text that came past the fields (a file read in, a field the program fills) is not sent
    SetUnheldTextObserver([](const QString &Unheld) {
        Dialogs::messageBox(UnsentText.arg(Unheld), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError);
    });
    const QList<QWidget *> all = QApplication::allWidgets();
    for (QWidget *w : all)
        GuardGbkText(w);
}

TGbkTextGuard::~TGbkTextGuard()
{
    SetUnheldTextObserver({});
}

bool TGbkTextGuard::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::Polish:
    case QEvent::Show:
    case QEvent::FocusIn:
        if (Watched->isWidgetType())
            GuardGbkText(static_cast<QWidget *>(Watched));
        break;
    default:
        break;
    }
    return false;
}
