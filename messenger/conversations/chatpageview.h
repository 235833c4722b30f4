#pragma once
// The message view of the conversation windows: one record per appended fragment, each laid out
// only while it is visible. Pictures come only from the emoticon folder, the web service or files
// the window inserted; links reach the window with their origin.
#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class QTimer;
class QTextDocument;

class ChatPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Window lines (heads, notices with "Open://" links) or a peer's message body.
    enum Origin { FromWindow = 0, FromBody = 1 };

    explicit ChatPageView(QWidget *parent = nullptr);
    ~ChatPageView() override;

    // Loads the class colours of the message page (the style block of Drv/aminling.bin).
    void LoadPageStyle(const QString &PagePath);
    QString PageStyle() const { return m_css; }
    void Append(const QString &Html, Origin From = FromWindow);
    // Before the record at Index (RecordCount(): at the end).
    void Insert(int Index, const QString &Html, Origin From = FromWindow);
    // Takes the record at Index out (a line that moves or is no longer true).
    void Remove(int Index);
    void Clear();
    // A record's name that outlives moves of the records around it (0 for none), and its index
    // now (-1 when it is gone).
    quint64 RecordId(int Index) const;
    int IndexOfId(quint64 Id) const { return indexOf(Id); }
    // A local picture the window itself inserted (pasted or sent) may be shown.
    void AllowFile(const QString &Path);

    int RecordCount() const { return int(m_records.size()); }
    int LaidOutCount() const;
    QString RecordHtml(int Index) const;
    // The plain text of every record, one line each (for tests and copying).
    QString PlainText() const;
    // The text the user selected (mouse drag or Ctrl+A), records one a line; empty when none.
    QString SelectedText() const;
    void SelectAll();
    // Puts the selected text on the clipboard (Ctrl+C); nothing when none is selected.
    void Copy();
    QString toPlainText() const { return PlainText(); }
    void ScrollToEnd();
    // The link under a viewport point, empty when none.
    QString LinkAt(const QPoint &ViewportPos, Origin *From = nullptr);

    // What the view may load for an image URL (empty when refused); a web picture is fetched now.
    QVariant LoadImage(const QUrl &Url);
    // The same for a record's layout: a web picture not fetched yet is empty for now (*Later set),
    // fetched from the message loop, and its records are laid out again.
    QVariant PictureFor(const QUrl &Url, bool *Later);
    // The emoticon file an image URL names, empty for any other picture.
    QString EmoticonPath(const QUrl &Url) const;
    // Emoticons now animating: one per distinct file in the laid-out (visible) records.
    int AnimatedCount() const;

signals:
    void LinkActivated(const QString &Url, int From);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Record {
        QByteArray html; // UTF-8: most of a message is markup, half the size of UTF-16
        Origin from = FromWindow;
        int height = -1; // -1: not laid out at the current width
        std::unique_ptr<QTextDocument> doc;
        quint64 id = 0; // the selection names records by id: it outlives their layouts and places
    };
    // One end of the selection: a record and a character position in its text.
    struct Spot {
        quint64 id = 0;
        int pos = 0;
    };
    int indexOf(quint64 id) const;
    // The record and position under a viewport point (the nearest record above or below).
    Spot spotAt(const QPoint &ViewportPos);
    // The selection in record order as (index, position) pairs; false when nothing is selected.
    bool selectionRange(int *first, int *firstPos, int *last, int *lastPos) const;
    // The selected characters of record index (from, to), or false when it has none selected.
    bool selectedIn(int index, int *from, int *to) const;
    static constexpr int EstimatedHeight = 20;
    int heightOf(const Record &r) const { return r.height < 0 ? EstimatedHeight : r.height; }
    void layoutVisible();
    void updateRange();
    // The record at content position y (the last one below the end), its top in *top; -1 when none.
    int recordAt(int y, int *top) const;
    QTextDocument *docOf(int index);
    // Drops the layouts of laid-out records outside [first, last].
    void dropLayoutsOutside(int first, int last);
    // Animates the emoticon files of the laid-out records, none of the rest.
    void syncMovies();
    void nextFrames();
    static bool isWebPicture(const QUrl &Url);
    void fetchPictures();

    std::vector<Record> m_records;
    QString m_css;
    QSet<QString> m_allowed;
    int m_total = 0;
    int m_width = 0;
    // A record whose top is known: lookups walk from it, so a scroll costs what it passes.
    mutable int m_anchor = 0;
    mutable int m_anchorTop = 0;
    std::vector<int> m_laidOut; // records holding a layout (a screenful or so)
    // Emoticons in sight that have more than one frame: URL -> frame shown and when the next is due.
    struct Playing {
        QString path;
        int frame = 0;
        qint64 due = 0;
    };
    QHash<QString, Playing> m_playing;
    QTimer *m_frameTimer = nullptr;
    quint64 m_nextId = 1;
    Spot m_selAnchor, m_selEnd;
    bool m_dragging = false;
    QSet<QString> m_fetches; // web pictures the laid-out records wait for
    bool m_fetchQueued = false;
};
