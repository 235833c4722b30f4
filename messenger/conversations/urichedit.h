#pragma once
// Emoticons inside rich editors (feed posts and comments) and their stored text, RichCommentText:
// an emoticon is "[" ESC n "]", then "|" -> "|~", line break -> "|13|10", ESC -> "|27".
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTextEdit;
class QMovie;

// The image property holding an emoticon's number.
constexpr int EmoticonNumberProperty = 0x100000 + 35;

// Replaces the selection by the emoticon picture, its number kept with the image; the editor's
// pictures in sight animate from then on.
void InsertGifObject(QTextEdit *Edit, const QString &GifPath, int Number);
// (number, character position) of every emoticon in order.
QList<QPair<int, int>> ListRichObjects(QTextEdit *Edit);
// How often the line changes visiting the emoticons in order; 0 without any.
int CountObjectLines(QTextEdit *Edit);
QString RichEditToText(QTextEdit *Edit);
// Only tokens 0-99 become emoticons; others stay text.
void TextToRichEdit(QTextEdit *Edit, const QString &Text);
// A RichCommentText as pieces in order: text (line breaks as '\n', Emoticon -1) or one emoticon.
struct TRichPiece {
    QString Text;
    int Emoticon = -1;
};
QList<TRichPiece> RichCommentPieces(const QString &Text);
int LastPosRev(const QString &Sub, const QString &Text);
// The path of emoticon n in the program's emoticon folder.
QString EmoticonPath(int Number);

// Animates the GIF pictures of an editor that are in sight: one movie per file while any of its
// pictures shows, none for the rest.
class TEmoticonAnimator : public QObject
{
    Q_OBJECT
public:
    explicit TEmoticonAnimator(QTextEdit *Edit);
    int AnimatedCount() const;
    // Looks again at what is in sight (after scrolling, typing or resizing; also queued by those).
    void Sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queueSync();
    void showFrame(const QString &Name);
    QTextEdit *m_edit;
    QHash<QString, QMovie *> m_movies;
    bool m_queued = false;
};
