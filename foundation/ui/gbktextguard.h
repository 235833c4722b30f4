#pragma once
// Every text field of the business client refuses, at the field and in words, a character GBK has
// no code for (an emoji): the shop server's text columns, the other programs, the printouts and the
// exports all read GBK, and the character would be stored as "?". One filter on the application
// equips each line edit without a validator of its own (a numeric one cannot take such a character
// anyway) and each multi-line editor once, when it is polished, shown or focused. Behind the
// fields, a request with such a text is not sent and the clerk is told why.
#include <QObject>

class QWidget;

class TGbkTextGuard : public QObject
{
public:
    // Equips the editors there are now and watches for new ones for the life of the object.
    explicit TGbkTextGuard(QObject *Owner);
    ~TGbkTextGuard() override;
    // Told when a request whose text GBK cannot hold was kept from the server (RequestGbk).
    static const QString UnsentText;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// Equips one editor (a QLineEdit, QPlainTextEdit or QTextEdit; other widgets are left alone). A
// multi-line editor takes back what the clerk typed, pasted, dropped or composed with the input
// method when it holds such a character, and says so.
void GuardGbkText(QWidget *Edit);
