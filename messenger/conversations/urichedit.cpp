/*
 * Converts between a QTextEdit holding emoticon pictures and a plain text form in which breaks,
 * pipes and emoticons are written as codes starting with "|", and animates the pictures on screen.
 * RichEditToText encodes; RichCommentPieces decodes into text and emoticon pieces, from which
 * TextToRichEdit refills an edit through InsertGifObject. An emoticon is known by the number
 * stored in its image format, and its picture by a file URL that is also its resource name in the
 * document. The first insertion gives the edit a TEmoticonAnimator, which swaps new frames in
 * under that name.
 */
#include "urichedit.h"

#include "programdir.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMovie>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

namespace {
const QChar Esc(27);

// Gives the line within the whole document, counting wrapped lines; a block that has no layout yet
// counts by its block number instead.
int lineOf(QTextDocument *doc, int pos)
{
    const QTextBlock block = doc->findBlock(pos);
    int line = block.blockNumber();
    if (QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(pos - block.position());
        if (l.isValid())
            line = block.firstLineNumber() + l.lineNumber();
    }
    return line;
}
} // namespace

QString EmoticonPath(int Number)
{
    return ProgramDir::path(QStringLiteral("ZkFacial/%1.gif").arg(Number));
}

void InsertGifObject(QTextEdit *Edit, const QString &GifPath, int Number)
{
    QTextCursor c = Edit->textCursor();
    QImage img(GifPath);
    const QUrl name = QUrl::fromLocalFile(GifPath);
    if (!img.isNull())
        Edit->document()->addResource(QTextDocument::ImageResource, name, img);
    QTextImageFormat f;
    f.setName(name.toString());
    // This number, not the picture, is what the encoder and ListRichObjects look for; an image
    // without it is no emoticon to them.
    f.setProperty(EmoticonNumberProperty, Number);
    // An unreadable file still takes a 24 x 24 place and keeps its number, so the emoticon
    // survives conversion to text.
    if (img.isNull()) {
        f.setWidth(24);
        f.setHeight(24);
    }
    c.insertImage(f);
    Edit->setTextCursor(c);
    Edit->ensureCursorVisible();
    // One animator per edit: it is a direct child of the edit, which is how it is found here and
    // why it goes with it.
    if (!Edit->findChild<TEmoticonAnimator *>(QString(), Qt::FindDirectChildrenOnly))
        new TEmoticonAnimator(Edit);
}

QList<QPair<int, int>> ListRichObjects(QTextEdit *Edit)
{
    QList<QPair<int, int>> list;
    for (QTextBlock b = Edit->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            // Neighbouring images of equal format share one fragment with one character each, so
            // the same emoticon twice in a row gives a fragment of length 2 and two entries.
            if (f.isImageFormat() && f.hasProperty(EmoticonNumberProperty))
                for (int i = 0; i < frag.length(); ++i)
                    list.append({f.intProperty(EmoticonNumberProperty), frag.position() + i});
        }
    return list;
}

int CountObjectLines(QTextEdit *Edit)
{
    int count = 0, last = -1;
    for (const auto &o : ListRichObjects(Edit)) {
        const int line = lineOf(Edit->document(), o.second);
        if (line != last)
            ++count;
        last = line;
    }
    return count;
}

QString RichEditToText(QTextEdit *Edit)
{
    QString out;
    auto plain = [&out](const QString &t) {
        for (const QChar ch : t) {
            // Escaping the pipe keeps typed text from looking like a code: a typed "|13|10" goes
            // out as "|~13|~10" and comes back as typed.
            if (ch == QLatin1Char('|'))
                out += QStringLiteral("|~");
            else if (ch == Esc)
                out += QStringLiteral("|27");
            else if (ch == QChar::LineSeparator)
                out += QStringLiteral("|13|10");
            else
                out += ch;
        }
    };
    bool first = true;
    for (QTextBlock b = Edit->document()->begin(); b.isValid(); b = b.next()) {
        // The break goes between blocks, so a single paragraph gets none and empty paragraphs are
        // kept.
        if (!first)
            out += QStringLiteral("|13|10");
        first = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat() && f.hasProperty(EmoticonNumberProperty)) {
                // Emoticon 5 becomes "[|275]", once for each character of the fragment.
                for (int i = 0; i < frag.length(); ++i)
                    out += QStringLiteral("[|27%1]").arg(f.intProperty(EmoticonNumberProperty));
            } else {
                plain(frag.text());
            }
        }
    }
    return out;
}

QList<TRichPiece> RichCommentPieces(const QString &Text)
{
    // Decode in one pass so that "|~" never joins with what follows into a code.
    QString s;
    // Each branch skips the rest of its code, the loop's ++i taking the last step. A pipe that
    // starts none of the three codes stays as it is. For "|~27" the result is the text "|27", not
    // an escape character.
    for (int i = 0; i < Text.size(); ++i) {
        if (Text.at(i) == QLatin1Char('|')) {
            if (Text.mid(i, 2) == QLatin1String("|~")) {
                s += QLatin1Char('|');
                i += 1;
                continue;
            }
            if (Text.mid(i, 6) == QLatin1String("|13|10")) {
                s += QLatin1Char('\n');
                i += 5;
                continue;
            }
            if (Text.mid(i, 3) == QLatin1String("|27")) {
                s += Esc;
                i += 2;
                continue;
            }
        }
        s += Text.at(i);
    }
    QList<TRichPiece> out;
    QString run;
    int i = 0;
    while (i < s.size()) {
        if (s.at(i) == QLatin1Char('[') && i + 1 < s.size() && s.at(i + 1) == Esc) {
            const int close = s.indexOf(QLatin1Char(']'), i);
            const QString num = close > i + 2 ? s.mid(i + 2, close - i - 2) : QString();
            bool ok = false;
            // Accepts one or two digits, so "[", escape, "5]" gives emoticon 5. An empty or longer
            // number leaves ok false, and the digit test turns away a form such as "+5", which
            // toInt would take. Whatever fails stays in the text, starting with its bracket.
            const int n = num.size() <= 2 ? num.toInt(&ok) : -1;
            if (ok && n >= 0 && n <= 99 && num.at(0).isDigit()) {
                // The text gathered so far goes out first to keep the order; -1 marks a text
                // piece.
                if (!run.isEmpty())
                    out.append({run, -1});
                run.clear();
                out.append({QString(), n});
                i = close + 1;
                continue;
            }
        }
        run += s.at(i);
        ++i;
    }
    if (!run.isEmpty())
        out.append({run, -1});
    return out;
}

void TextToRichEdit(QTextEdit *Edit, const QString &Text)
{
    Edit->clear();
    QTextCursor c(Edit->document());
    for (const TRichPiece &p : RichCommentPieces(Text)) {
        if (p.Emoticon >= 0) {
            // InsertGifObject works at the edit's own cursor, so the position is handed over
            // before the call and read back after it.
            Edit->setTextCursor(c);
            InsertGifObject(Edit, EmoticonPath(p.Emoticon), p.Emoticon);
            c = Edit->textCursor();
            continue;
        }
        const QStringList lines = p.Text.split(QLatin1Char('\n'));
        for (int k = 0; k < lines.size(); ++k) {
            // Breaks stand between lines: "a\n\nb" splits into three parts and inserts two blocks,
            // the middle one empty.
            if (k > 0)
                c.insertBlock();
            if (!lines.at(k).isEmpty())
                c.insertText(lines.at(k));
        }
    }
    Edit->setTextCursor(c);
}

int LastPosRev(const QString &Sub, const QString &Text)
{
    // Counts from 1, with 0 for not found: "ab" in "abab" gives 3.
    return Text.lastIndexOf(Sub) + 1;
}

TEmoticonAnimator::TEmoticonAnimator(QTextEdit *Edit) : QObject(Edit), m_edit(Edit)
{
    connect(Edit->verticalScrollBar(), &QScrollBar::valueChanged, this, &TEmoticonAnimator::queueSync);
    connect(Edit->document(), &QTextDocument::contentsChanged, this, &TEmoticonAnimator::queueSync);
    Edit->viewport()->installEventFilter(this);
}

int TEmoticonAnimator::AnimatedCount() const
{
    int n = 0;
    // Still pictures have a movie in the map too, but it is never started and so isn't counted.
    for (const QMovie *m : m_movies)
        n += m->state() == QMovie::Running ? 1 : 0;
    return n;
}

bool TEmoticonAnimator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        queueSync();
    return QObject::eventFilter(watched, event);
}

void TEmoticonAnimator::queueSync()
{
    // A burst of scroll and content signals leads to one Sync, which runs from the event loop
    // after the current change is finished.
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this, [this] { Sync(); }, Qt::QueuedConnection);
}

void TEmoticonAnimator::Sync()
{
    // Cleared first, so that a change from here on can queue another pass.
    m_queued = false;
    // Stays empty while the edit is hidden, which removes all movies below. As a set of names, it
    // gives repeated emoticons one shared movie.
    QSet<QString> shown;
    if (m_edit->isVisible()) {
        const QRect view = m_edit->viewport()->rect();
        const int from = m_edit->cursorForPosition(view.topLeft()).position();
        const int to = m_edit->cursorForPosition(view.bottomRight()).position();
        QTextDocument *doc = m_edit->document();
        // Whole blocks are taken, from the one at the top corner to the last that starts by the
        // bottom corner, so a long paragraph may also bring in pictures scrolled out of view.
        for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat())
                    continue;
                const QString name = f.toImageFormat().name();
                if (QUrl(name).toLocalFile().endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
                    shown.insert(name);
            }
    }
    for (auto it = m_movies.begin(); it != m_movies.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_movies.erase(it);
    }
    for (const QString &name : std::as_const(shown)) {
        if (m_movies.contains(name))
            continue;
        auto *movie = new QMovie(QUrl(name).toLocalFile(), QByteArray(), this);
        // Entered even when it has a single frame, so that later passes don't load the file again.
        m_movies.insert(name, movie);
        if (movie->frameCount() > 1) {
            connect(movie, &QMovie::frameChanged, this, [this, name] { showFrame(name); });
            movie->start();
        }
    }
}

void TEmoticonAnimator::showFrame(const QString &Name)
{
    // Replacing the resource changes each image of that name at once; the viewport update makes
    // the new frame visible.
    if (QMovie *movie = m_movies.value(Name)) {
        m_edit->document()->addResource(QTextDocument::ImageResource, QUrl(Name), movie->currentImage());
        m_edit->viewport()->update();
    }
}
