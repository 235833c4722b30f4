#pragma once
// The comment lines of an album photo viewer: light records painted by one view, each line's
// text laid out in a document kept only while a few dozen are in use, heights cached for the
// width. Hover marks a line and shows the delete mark on the user's own lines; the context menu
// offers "回复". One widget (the input box of a reply) can sit after a line.
#include "photothread.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QPointer>
#include <vector>

class QTextDocument;

class TThreadLinesView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TThreadLinesView(QWidget *parent = nullptr);
    ~TThreadLinesView() override;

    void Clear();
    void Append(const PhotoThread::TLine &Line, bool CanDelete);
    int LineCount() const { return int(m_items.size()); }
    const PhotoThread::TLine &Line(int Index) const { return m_items.at(size_t(Index)).Line; }
    bool CanDelete(int Index) const { return m_items.at(size_t(Index)).CanDelete; }
    // The line's text as shown, emoticons as U+FFFC.
    QString LineText(int Index);

    // Height of everything the lines and the embedded widget take.
    int ContentHeight() const { return m_total; }
    // In viewport coordinates.
    QRect LineRect(int Index) const;
    QRect DeleteMarkRect(int Index) const;
    int LineAt(const QPoint &ViewportPos) const;
    int HoverLine() const { return m_hover; }
    // Documents now laid out (bounded whatever the number of lines).
    int LaidOutCount() const { return m_docs.count(); }

    // W sits after line AfterLine (reparented into the view); nullptr takes it out again.
    void SetEmbedded(QWidget *W, int AfterLine);
    QWidget *Embedded() const { return m_embedded; }
    int EmbeddedAfter() const { return m_embedAfter; }

    // What the line's delete mark and "回复" do.
    void DeleteClicked(int Index);
    void ReplyClicked(int Index);

signals:
    void DeleteRequested(int Index);
    void ReplyRequested(int Index);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    struct TItem {
        PhotoThread::TLine Line;
        bool CanDelete = false;
        int Height = 0;
        int Top = 0;
    };
    int textWidth() const;
    QTextDocument *docOf(int Index);
    int measure(int Index);
    void restack(int From);
    void updateRange();
    void placeEmbedded();
    void setHover(int Index);

    std::vector<TItem> m_items;
    QCache<int, QTextDocument> m_docs;
    int m_total = 0;
    int m_width = -1;
    int m_hover = -1;
    QPointer<QWidget> m_embedded;
    int m_embedAfter = -1;
};
