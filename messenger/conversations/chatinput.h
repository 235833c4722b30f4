#pragma once
// The input editor of the conversation windows: it takes the own input style and gives its content
// as the HTML the encoder expects ("<p>", "<BR>", "<IMG src=...>" with the sources FileUrlOf made).
#include <QTextEdit>

class TChatInput : public QTextEdit
{
    Q_OBJECT
public:
    explicit TChatInput(QWidget *parent = nullptr);
    // Applies a style declaration list (MyInputStyle) to the editor's font and colour.
    void ApplyInputStyle(const QString &Css);
    void InsertEmoticon(int Number);
    // A local picture (pasted or chosen); its source is the file URL of the path.
    void InsertPicture(const QString &Path);
    QString Html() const;
};
