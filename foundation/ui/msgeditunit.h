#pragma once
// Memo and combo box that show their hint as a grey placeholder while they are empty.
#include <QComboBox>
#include <QPlainTextEdit>
#include <functional>

class TMsgMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Hint MEMBER Hint)
public:
    explicit TMsgMemo(QWidget *parent = nullptr);
    QString Hint;
    // Called after the memo repainted for a change.
    std::function<void(QObject *)> OnChange;

protected:
    void paintEvent(QPaintEvent *e) override;
};

class TMsgComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString Hint MEMBER Hint)
public:
    explicit TMsgComboBox(QWidget *parent = nullptr);
    QString Hint;

protected:
    void paintEvent(QPaintEvent *e) override;
};
