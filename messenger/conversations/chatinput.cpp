/*
 * Provides the message editor: a text edit that takes emoticons and pictures as inline images and
 * gives its content as simple HTML. Images are named by the file address from FileUrlOf, and Html
 * writes that name into the tags which ChatTextEncode later turns back into paths. ApplyInputStyle
 * sets font and colour of the whole editor, so Html carries no styling of the text.
 */
#include "chatinput.h"

#include "chatbody.h"
#include "urichedit.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

TChatInput::TChatInput(QWidget *parent) : QTextEdit(parent)
{
    new TEmoticonAnimator(this);
    // Pasted formatted text comes in as plain text.
    setAcceptRichText(false);
}

void TChatInput::ApplyInputStyle(const QString &Css)
{
    QFont f = font();
    QString color;
    for (const QString &d : SplitStyle(Css)) {
        const QString name = d.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        // Everything after the first colon belongs to the value.
        QString value = d.section(QLatin1Char(':'), 1).trimmed();
        if (name == QLatin1String("font-family")) {
            value.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
            f.setFamily(value);
        } else if (name == QLatin1String("font-size") && value.endsWith(QLatin1String("px"))) {
            const int px = value.chopped(2).toInt();
            // Text that is no number gives 0 here, and a pixel size must be above 0, so the old
            // size stays.
            if (px > 0)
                f.setPixelSize(px);
        } else if (name == QLatin1String("font-weight")) {
            f.setBold(value == QLatin1String("bold"));
        } else if (name == QLatin1String("font-style")) {
            f.setItalic(value == QLatin1String("italic"));
        } else if (name == QLatin1String("text-decoration")) {
            f.setUnderline(value == QLatin1String("underline"));
        } else if (name == QLatin1String("color") && QColor::isValidColorName(value)) {
            color = value;
        }
    }
    setFont(f);
    document()->setDefaultFont(f);
    // A QFont has no colour, so it goes through the palette.
    if (!color.isEmpty()) {
        QPalette p = palette();
        p.setColor(QPalette::Text, QColor::fromString(color));
        setPalette(p);
    }
}

namespace {
void insertImage(QTextEdit *edit, const QString &path)
{
    const QString src = FileUrlOf(path);
    const QImage img(path);
    // Registered under the same address as the image's name, where the document looks it up. An
    // unreadable file is still inserted by name.
    if (!img.isNull())
        edit->document()->addResource(QTextDocument::ImageResource, QUrl(src), img);
    QTextImageFormat f;
    f.setName(src);
    edit->textCursor().insertImage(f);
}
} // namespace

void TChatInput::InsertEmoticon(int Number)
{
    // The same range that ChatTextDecode accepts in a token.
    if (Number < 0 || Number > 99)
        return;
    insertImage(this, FacialDir + QString::number(Number) + QStringLiteral(".gif"));
}

void TChatInput::InsertPicture(const QString &Path)
{
    insertImage(this, Path);
}

QString TChatInput::Html() const
{
    QString out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        out += QStringLiteral("<p>");
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat()) {
                const QString src = f.toImageFormat().name();
                // Equal images side by side share one fragment, with one character for each, so
                // every character needs its own tag.
                for (int i = 0; i < frag.length(); ++i)
                    out += QStringLiteral("<IMG src=\"") + src.toHtmlEscaped() + QStringLiteral("\">");
                continue;
            }
            // Escaping keeps a typed "<IMG SRC=" from being taken for a picture; the "<BR>" has to
            // be added after it to stay a tag.
            QString t = frag.text().toHtmlEscaped();
            t.replace(QChar::LineSeparator, QStringLiteral("<BR>"));
            out += t;
        }
        out += QStringLiteral("</p>");
    }
    return out;
}
