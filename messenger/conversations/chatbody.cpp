/*
 * Converts chat messages between the editor's HTML and the stored text, and prepares the styles
 * and pages of the chat views. ChatTextEncode doubles up the escape character, turns emoticon
 * files into short tokens and uploads other local pictures through a callback, by default
 * PostMsgPics; ChatTextDecode turns tokens and picture references back into addresses. Styles are
 * asked from the server once per user and cached. SetupChatPages has to run after login, since the
 * emoticon folder, the own style and the page addresses are globals that the other functions read.
 */
#include "chatbody.h"

#include "gbk.h"
#include "httpcomm.h"
#include "msgpicid.h"
#include "programdir.h"
#include "sqlquote.h"
#include "talkcommon.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

QString FacialDir;
// User number as text to style text. Only answered look-ups are stored, the default style included
// when the server has none.
TTowStrings SendStyleCache;
// The pieces of MySendStyle as SplitStyle cuts them. StyleCss reads only these, so they must be
// set again whenever MySendStyle changes.
QStringList MyStyleParts;
QString MySendStyle;
QString MyInputStyle;
QString ChatPageUrl, InputPageUrl, HistoryPageUrl, DeleteIconUrl;

const QString DefaultSendStyle =
    QStringLiteral("font-family:'华文仿宋';font-weight:normal;color:#0000FF;font-size:18px;line-height:auto;"
                   "word-break:break-all;margin-left:10px;font-style:normal;text-decoration:underline;"
                   "height:auto;margin-top:-8px;");
const QString PicUploadMainID = MsgPicMainID();

namespace {
// The leading "%0:s" is stored literally in the message; ChatTextDecode puts WebBase in its place
// when the message is displayed.
const QString PicRefFormat = QStringLiteral("%0:sOneGetMsgPic.aspx?LX=GetMsgPic&XH=");

// At most 18 digits, so that each number fits a qint64. An empty list passes, but an empty reply
// does not: split gives one empty item, which fails the pattern.
bool isNumberList(const QStringList &items)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    for (const QString &s : items)
        if (!digits.match(s).hasMatch())
            return false;
    return true;
}
} // namespace

// Reads the ASCII digits directly before the last dot: "/faces/12.gif" gives 12. Without a dot,
// without digits before it, or with a number too large for int, the result is Default.
int TrailingNumber(const QString &Text, int Default)
{
    const int dot = Text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return Default;
    int start = dot;
    while (start > 0 && Text.at(start - 1).isDigit() && Text.at(start - 1).unicode() < 128)
        --start;
    if (start == dot)
        return Default;
    bool ok = false;
    const int n = Text.mid(start, dot - start).toInt(&ok);
    return ok ? n : Default;
}

QString ImgSrcToPath(const QString &Src)
{
    QString s = Src;
    s.remove(QLatin1Char('"'));
    s = s.trimmed();
    if (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    // Our paths are absolute with "/" separators; the URL keeps the root slash.
    s.replace(QLatin1String("file:///"), QLatin1String("/"));
    s.replace(QLatin1String("%20"), QLatin1String(" "));
    s.replace(QLatin1String("%7B"), QLatin1String("{"));
    s.replace(QLatin1String("%7D"), QLatin1String("}"));
    s.replace(QLatin1String("%25"), QLatin1String("%"));
    s.replace(QLatin1String("%5E"), QLatin1String("^"));
    s.replace(QLatin1String("%60"), QLatin1String("`"));
    // TChatInput::Html escapes the address for HTML, so an "&" in a folder or file name arrives in
    // this form.
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// An empty Path means the program folder, with a closing "/" so that page names can be appended
// directly.
QString FileUrlOf(const QString &Path)
{
    QString p = Path.isEmpty() ? ProgramDir::root() : Path;
    if (Path.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    p.replace(QLatin1String("%"), QLatin1String("%25"));
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return QStringLiteral("file:///") + p;
}

bool PostMsgPics(const QStringList &Paths, QStringList &Numbers, QString &Error)
{
    bool answered = false;
    return PostMsgPics(Paths, Numbers, Error, answered, {});
}

bool PostMsgPics(const QStringList &Paths, QStringList &Numbers, QString &Error, bool &Answered, const QString &SendID)
{
    // Stays true when a local file cannot be opened below: sending again would not help there, so
    // the caller must not take it for a lost connection.
    Answered = true;
    QList<TFormPart> parts;
    for (const QString &path : Paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("无法读取图片 %1").arg(QFileInfo(path).fileName());
            return false;
        }
        TFormPart part;
        part.Name = "file1";
        part.IsFile = true;
        part.FileName = Gbk::encode(QFileInfo(path).fileName());
        part.ContentType = "application/octet-stream";
        part.Data = f.readAll();
        parts << part;
    }
    THttpClient http;
    http.UseCookies = true;
    const QByteArray body = MultipartBody(parts, http.ContentType);
    const THttpResult r = http.Post(
        WebBase + QStringLiteral("ClentForm.aspx?LX=PostMsgPic&MainID=") + PicUploadMainID +
            (SendID.isEmpty() ? QString()
                              : QStringLiteral("&SendID=") + QString::fromLatin1(QUrl::toPercentEncoding(SendID))),
        body);
    // A status of 404 counts as an answer, while 503, or a status below 300 with a failed call,
    // leaves Answered false and the upload worth repeating.
    if (!r.Ok) {
        // As a post: a reply cut off or a gateway's word is no answer of the service.
        Answered = r.Status >= 300 && r.Status != 502 && r.Status != 503 && r.Status != 504;
        Error = r.Error.isEmpty() ? QStringLiteral("图片上传失败") : r.Error;
        return false;
    }
    // Numbers are plain ASCII; the service's own words may come as UTF-8 or GBK.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString reply = utf8(r.Body);
    // hasError speaks of the decoding just done, so it can only be asked after the whole body went
    // through the decoder.
    if (utf8.hasError())
        reply = Gbk::decode(r.Body);
    reply = reply.trimmed();
    Numbers = reply.split(QLatin1Char(','));
    for (QString &n : Numbers)
        n = n.trimmed();
    // A reply such as "12,13" is the success case; any other text is taken as the service's error
    // message. The count is not compared with Paths here, ChatTextEncode does that, and after a
    // failure Numbers may hold pieces of the message.
    if (!isNumberList(Numbers)) {
        Error = reply.isEmpty() ? QStringLiteral("图片上传失败") : reply;
        return false;
    }
    return true;
}

// Works in two passes: the scan cuts the HTML into pieces and notes an empty slot for each picture
// to upload, then a single Upload call fetches all numbers and the slots are filled. On any
// failure Body stays empty and Ok false.
TChatEncoded ChatTextEncode(const QString &Html, const TPicUploader &Upload)
{
    TChatEncoded out;
    QString body = Html;
    // Must come before tokens are added. A typed "[|05]" becomes "[|~05]", which ChatTextDecode
    // shows as text, while the tokens added below keep their bare "|".
    body.replace(QLatin1String("|"), QLatin1String("|~"));
    // Pieces of the result; a picture slot is filled in after the upload, so text typed as a
    // placeholder is never taken for one.
    QStringList pieces;
    QList<int> picSlots;
    QStringList paths;
    // "from" is the start of the text not yet copied to pieces, "search" the place where the next
    // tag is looked for. They part when a tag is left unchanged.
    int from = 0, search = 0;
    while (true) {
        // Only an element is a picture: typed text reaches here escaped ("&lt;img src=…"), so a
        // "<" always opens a tag of the editor.
        const int lt = body.indexOf(QLatin1String("<IMG SRC="), search, Qt::CaseInsensitive);
        if (lt < 0)
            break;
        const int a = lt + 1;
        const int e = body.indexOf(QLatin1String(">"), a);
        if (e < 0)
            break;
        // "IMG SRC=" has 8 characters, so a + 8 is the first character of the value; the span runs
        // up to the ">" and still has its quotes.
        const QString span = body.mid(a + 8, e - (a + 8));
        QString repl;
        bool replace = false;
        if (!span.contains(QLatin1String("HTTP"), Qt::CaseInsensitive)) {
            // The escape above touched the span too: undo it for the path.
            QString raw = span;
            raw.replace(QLatin1String("|~"), QLatin1String("|"));
            const QString path = ImgSrcToPath(raw);
            replace = true;
            // A file of the emoticon folder is sent by its number and needs no upload: 12.gif
            // becomes "[|012]" in quotes, and a name without a number counts as 1.
            if (!FacialDir.isEmpty() && path.startsWith(FacialDir)) {
                repl = QStringLiteral("\"[|0%1]\"").arg(TrailingNumber(path, 1));
            } else {
                // The empty string is the slot, and its index is kept in picSlots. Slots and paths
                // grow together, so slot j belongs to path j.
                pieces << body.mid(from, a + 8 - from) << QString();
                picSlots << pieces.size() - 1;
                paths << path;
                from = e;
                replace = false;
            }
        } else if (span.contains(QLatin1String("LX=45"))) {
            // Such an address already names a picture of the service, so it becomes a stored
            // reference without an upload. With no number above 0 the tag stays as it is, like
            // other web pictures.
            const qint64 n = PicNumberOf(span).toLongLong();
            if (n > 0) {
                repl = PicRefFormat + QString::number(n);
                replace = true;
            }
        }
        if (replace) {
            pieces << body.mid(from, a + 8 - from) << repl;
            from = e;
        }
        // Moves past the tag even when nothing was replaced, otherwise the loop would find the
        // same tag for ever.
        search = e + 1;
    }
    pieces << body.mid(from);
    if (!paths.isEmpty()) {
        QStringList numbers;
        QString error;
        if (!Upload || !Upload(paths, numbers, error)) {
            out.Error = error.isEmpty() ? QStringLiteral("图片上传失败") : error;
            return out;
        }
        // Upload can be any function the caller passes, so its numbers are checked again: too few
        // would make numbers.at(j) run past the end. Surplus numbers are ignored.
        if (numbers.size() < paths.size() || !isNumberList(numbers)) {
            out.Error = QStringLiteral("图片上传失败");
            return out;
        }
        for (int j = 0; j < picSlots.size(); ++j)
            pieces[picSlots[j]] = QLatin1Char('"') + PicRefFormat + numbers.at(j) + QLatin1Char('"');
    }
    out.Body = pieces.join(QString());
    out.Ok = true;
    return out;
}

// One pass from left to right; whatever is not a complete escape, token or picture reference is
// copied character by character, so broken tokens show up as plain text.
QString ChatTextDecode(const QString &Body)
{
    // Work on the stored form: split into escaped text and tokens, so "|~" never starts a token.
    QString out;
    out.reserve(Body.size() + 64);
    const QString web = QStringLiteral("%0:sOneGetMsgPic.aspx");
    int i = 0;
    const int n = Body.size();
    while (i < n) {
        const QChar c = Body.at(i);
        if (c == QLatin1Char('|') && i + 1 < n && Body.at(i + 1) == QLatin1Char('~')) {
            out += QLatin1Char('|');
            i += 2;
            continue;
        }
        if (c == QLatin1Char('[') && Body.mid(i, 3) == QLatin1String("[|0")) {
            const int close = Body.indexOf(QLatin1Char(']'), i);
            // One to three characters may stand between "[|0" and "]". For "[|012]" at i = 0,
            // close is 5 and num is "12".
            if (close > i + 3 && close - (i + 3) <= 3) {
                const QString num = Body.mid(i + 3, close - (i + 3));
                bool ok = false;
                const int v = num.toInt(&ok);
                // toInt also accepts signs and blanks, as in "+5"; the digit tests at both ends
                // turn those away.
                if (ok && v >= 0 && v <= 99 && num.at(0).isDigit() && num.at(num.size() - 1).isDigit()) {
                    out += FileUrlOf(FacialDir + QString::number(v) + QStringLiteral(".gif"));
                    i = close + 1;
                    continue;
                }
            }
        }
        if (c == QLatin1Char('%') && Body.mid(i, web.size()) == web) {
            out += WebBase;
            // Skips only the 4 characters of "%0:s"; the page name and the query behind it are
            // copied by the next rounds.
            i += 4;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QStringList SplitStyle(const QString &Style)
{
    QStringList parts;
    QString cur;
    QChar quote;
    for (const QChar c : Style) {
        // Inside quotes a ";" does not split: "font-family:'a;b';color:red" gives two parts. An
        // unclosed quote carries the rest of the text into one part.
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (!cur.trimmed().isEmpty())
                parts << cur;
            cur.clear();
        } else if (cur.isEmpty() && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            continue;
        } else {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty())
        parts << cur;
    return parts;
}

// Margins and line height come from fixed values per view, whatever the user stored; the other
// declarations are passed on. The input view gets no margin-top at all. A declaration missing from
// the style is not added.
QString StyleCss(int Kind)
{
    QString css;
    for (const QString &d : std::as_const(MyStyleParts)) {
        if (d.contains(QLatin1String("margin-left")))
            css += Kind == cvkView ? QStringLiteral("margin-left:10px;") : QStringLiteral("margin-left:-2px;");
        else if (d.contains(QLatin1String("margin-top"))) {
            if (Kind == cvkView)
                css += QStringLiteral("margin-top:-8px;");
        } else if (d.contains(QLatin1String("line-height")))
            css += QStringLiteral("line-height:auto;");
        else
            css += d.trimmed() + QLatin1Char(';');
    }
    return css;
}

// Works by a list of permitted names: "color:red;position:fixed" gives "color:red;". A declaration
// without a name, or with no value left after the stripping, is dropped whole.
QString SafePeerStyle(const QString &Style)
{
    static const QStringList allowed = {
        QStringLiteral("font-family"), QStringLiteral("font-size"),       QStringLiteral("font-weight"),
        QStringLiteral("font-style"),  QStringLiteral("text-decoration"), QStringLiteral("color"),
        QStringLiteral("line-height"), QStringLiteral("word-break"),      QStringLiteral("margin-left"),
        QStringLiteral("height"),      QStringLiteral("margin-top")};
    // Single quotes are not in this set, so quoted font names like the one in DefaultSendStyle
    // survive.
    static const QRegularExpression bad(QStringLiteral("[<>\"&\\\\(){}\\x00-\\x1f]"));
    QString css;
    for (const QString &d : SplitStyle(Style)) {
        const int colon = d.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = d.left(colon).trimmed().toLower();
        if (!allowed.contains(name))
            continue;
        QString value = d.mid(colon + 1).trimmed();
        value.remove(bad);
        if (value.isEmpty())
            continue;
        css += name + QLatin1Char(':') + value + QLatin1Char(';');
    }
    return css;
}

namespace {
// The style the server keeps for a user (the default when none is set); empty when the look-up
// failed.
QString askSendStyle(const QString &UserId)
{
    TCrcDec dec;
    WebCallText(QStringLiteral("SELECT MySendstyle FROM ZkUsers WHERE ID=%1").arg(Sql::numText(UserId)), QString(),
                QStringLiteral("GetOneFieldValue"), dec);
    if (dec.Flag != 0)
        return {};
    const QString style = Gbk::decode(dec.Text).trimmed();
    // Putting the default here keeps an empty result free to mean a failed look-up, which both
    // callers rely on.
    return style.isEmpty() ? DefaultSendStyle : style;
}

void keepSendStyle(const QString &UserId, const QString &Style)
{
    if (SendStyleCache.HasKey(UserId))
        SendStyleCache.SetValue(UserId, Style);
    else
        SendStyleCache.Add(UserId, Style);
}
} // namespace

QString GetSendStyle(const QString &UserId)
{
    if (SendStyleCache.HasKey(UserId))
        return SendStyleCache.GetValue(UserId);
    // A failed look-up is not kept: the next one asks again.
    const QString style = askSendStyle(UserId);
    if (style.isEmpty())
        return DefaultSendStyle;
    keepSendStyle(UserId, style);
    return style;
}

QString GetSendStyleOf(qint64 UserId)
{
    return GetSendStyle(QString::number(UserId));
}

void LoadMySendStyle()
{
    // Asked afresh at each login: the user may have changed it elsewhere since.
    const QString own = QString::number(LoginAccountNo);
    const QString asked = askSendStyle(own);
    // After a failed look-up an earlier cached style stays in use; with none cached, GetSendStyle
    // asks once more and falls back to the default.
    if (!asked.isEmpty())
        keepSendStyle(own, asked);
    MySendStyle = GetSendStyle(own);
    // The order matters: StyleCss builds the input style from MyStyleParts, not from MySendStyle.
    MyStyleParts = SplitStyle(MySendStyle);
    MyInputStyle = StyleCss(cvkInput);
}

bool SaveMySendStyle()
{
    // The style itself holds single quotes around font names, hence Sql::esc before it goes into
    // the quoted literal.
    return WebRunSql(QStringLiteral("UPDATE ZkUsers SET MySendstyle='%1' WHERE ID=%2")
                         .arg(Sql::esc(MySendStyle), Sql::num(LoginAccountNo)),
                     true);
}

namespace {
// The bytes have to be GBK because the pages declare gb2312 in their meta line. A file that cannot
// be opened is skipped without a message.
void writeGbkLines(const QString &path, const QStringList &lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(Gbk::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}
} // namespace

void ChatPageHtml()
{
    const QString path = ProgramDir::path(QStringLiteral("Drv/aminling.bin"));
    // An existing page is kept as it is, so a change to the lines below takes effect only where
    // the file is absent.
    if (QFileInfo::exists(path))
        return;
    writeGbkLines(
        path,
        {QStringLiteral("<head>"),
         QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />"),
         QStringLiteral("<title>显示</title>"),
         QStringLiteral("<style type=\"text/css\">"),
         QStringLiteral(".FYDX {font-family:\"宋体\";font-size:12px;color:#008040;margin-left:-1px;line-height:0px;"
                        "margin-top:0px;}"),
         QStringLiteral(".CWDX {font-family:\"宋体\";font-size:12px;color:#000000;margin-left:-1px;line-height:0px;"
                        "margin-top:0px;}"),
         QStringLiteral(".JSDX {font-family:\"宋体\";font-size:12px;color:#0000FF;margin-left:-1px;line-height:0px;"
                        "margin-top:0px;}"),
         QStringLiteral("</style>"),
         QStringLiteral("<script language=\"javascript\">"),
         QStringLiteral("var I=0;"),
         QStringLiteral("function doClick(obj,msg){"),
         QStringLiteral("  obj.onclick=\"\";  //只允许点一次"),
         QStringLiteral("  window.location.href=\"Open://\"+msg;"),
         QStringLiteral("  obj.removeAttribute('href'); //移除超链接"),
         QStringLiteral("  obj.blur(); //失去焦点"),
         QStringLiteral("}"),
         QStringLiteral("</script>"),
         QStringLiteral("</head>"),
         QStringLiteral("<BODY>"),
         QStringLiteral("</BODY>")});
}

// Unlike the message page it is rewritten on each call, as it carries MyInputStyle;
// LoadMySendStyle must have run before. The account number in the path keeps one page per user.
void WriteSendStylePage()
{
    writeGbkLines(ProgramDir::path(QString::number(LoginAccountNo) + QStringLiteral("/bminling.bin")),
                  {QStringLiteral("<head>"),
                   QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />"),
                   QStringLiteral("<title>发言</title>"), QStringLiteral("<style type=\"text/css\">"),
                   QStringLiteral("body{border:none;margin:0;padding-top:15;padding-left:5;}"),
                   QStringLiteral(".MYYS {%1}").arg(MyInputStyle), QStringLiteral("</style>"),
                   QStringLiteral("</head>"), QStringLiteral("<BODY class=\"MYYS\">"), QStringLiteral("</BODY>")});
}

void SetupChatPages(const QString &PickerFacialDir)
{
    FacialDir = PickerFacialDir;
    LoadMySendStyle();
    const QString base = FileUrlOf(QString());
    ChatPageUrl = base + QStringLiteral("Drv/aminling.bin");
    InputPageUrl = base + QString::number(LoginAccountNo) + QStringLiteral("/bminling.bin");
    HistoryPageUrl = base + QStringLiteral("Drv/cminling.bin");
    DeleteIconUrl = base + QStringLiteral("Drv/cdeletemsg.gif");
    ChatPageHtml();
    WriteSendStylePage();
    NoticePicturePath(0);
    NoticePicturePath(1);
}
