#include "talkcommon.h"

#include "chatbody.h"
#include "clock.h"
#include "gbk.h"
#include "inifile.h"
#include "myxml.h"
#include "programdir.h"
#include "pubfununit.h"
#include "qornode.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QUuid>
#include <cmath>

QString TalkTimeText()
{
    return Clock::now().toString(QStringLiteral("MM月dd日 HH:mm:ss"));
}

QString NewSendID()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

void TSendQueue::Append(const TMSGText &Item)
{
    TMSGText item = Item;
    // The item is completed on a copy before the lock is taken, so the lock covers just the list
    // change. A resent item arrives with its SendID and keeps it.
    if (item.SendID.isEmpty())
        item.SendID = NewSendID();
    QMutexLocker lock(&m_lock);
    m_items << item;
}

bool TSendQueue::First(TMSGText &Item) const
{
    QMutexLocker lock(&m_lock);
    if (m_items.isEmpty())
        return false;
    // Hands out a copy and leaves the item queued, so it still counts until RemoveFirst. These are
    // two separately locked steps: they concern the same item only if nothing else removes one in
    // between.
    Item = m_items.first();
    return true;
}

void TSendQueue::RemoveFirst()
{
    QMutexLocker lock(&m_lock);
    // An emptied list is a normal case here: TakeAll may have run since First.
    if (!m_items.isEmpty())
        m_items.removeFirst();
}

int TSendQueue::Count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_items.size());
}

QList<TMSGText> TSendQueue::TakeAll()
{
    QMutexLocker lock(&m_lock);
    // Reading and emptying happen under one lock, so an item appended by another thread is either
    // in the returned list or still in the queue, never lost between the two.
    return std::exchange(m_items, {});
}

TEnterAction EnterAction(int SendKeyMode, Qt::KeyboardModifiers Modifiers)
{
    // Drops the other modifier bits, above all the keypad one, so that Enter on the number pad
    // acts like the main key.
    const Qt::KeyboardModifiers m = Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (SendKeyMode == 0) {
        if (m == Qt::NoModifier)
            return TEnterAction::Send;
        // The modifiers must match exactly: Ctrl+Enter breaks the line, while Shift+Enter or
        // Ctrl+Shift+Enter is passed on.
        return m == Qt::ControlModifier ? TEnterAction::LineBreak : TEnterAction::Pass;
    }
    // This mode never yields Pass: whatever is not exactly Ctrl+Enter breaks the line.
    return m == Qt::ControlModifier ? TEnterAction::Send : TEnterAction::LineBreak;
}

int LoadSendKeyMode()
{
    // The account is the settings section, so accounts sharing the file keep separate modes. A
    // stored value other than 0 reads as 1.
    return TIniFile(ZkNetConst::SettingsPath()).ReadInteger(LoginAccount, QStringLiteral("发送键"), 0) != 0 ? 1 : 0;
}

void SaveSendKeyMode(int Mode)
{
    TIniFile(ZkNetConst::SettingsPath()).WriteInteger(LoginAccount, QStringLiteral("发送键"), Mode);
}

bool ShakeAllowed(qint64 LastTick, qint64 Now)
{
    // A LastTick of 0 stands for no shake so far. With LastTick 5000, a Now of 14999 is refused
    // and 15000 is allowed.
    return LastTick == 0 || Now - LastTick >= ShakeGapMs;
}

const QList<TShakeStep> &ShakeSteps()
{
    // The steps do not add up to zero: one pass takes 170 ms of pauses and ends 8 px left of and
    // 12 px above its start. A caller that wants the old place back has to keep it.
    static const QList<TShakeStep> steps = {{12, -12, 30}, {-5, 0, 10}, {5, 0, 10},  {-5, 0, 10},
                                            {-5, 0, 10},   {5, 0, 10},  {-5, 0, 10}, {-5, 0, 10},
                                            {5, 0, 10},    {-5, 0, 10}, {-5, 0, 50}};
    return steps;
}

QSize SendPictureSize(const QSize &Size)
{
    // Widened before multiplying, since the product of two int sides can overflow an int.
    const qint64 pixels = qint64(Size.width()) * Size.height();
    if (pixels <= MaxSendPixels || Size.isEmpty())
        return Size;
    // Both sides get the same factor, which keeps the proportions. For 1600x1200 it is sqrt(307200
    // / 1920000) = 0.4, giving 640x480. The empty sizes returned above would divide by zero here.
    const double k = std::sqrt(double(MaxSendPixels) / Size.width() / Size.height());
    return QSize(int(std::lround(Size.width() * k)), int(std::lround(Size.height() * k)));
}

QString PrepareSendPicture(const QString &Path, const QString &TempDir)
{
    const QString ext = QFileInfo(Path).suffix().toUpper();
    QImage img(Path);
    if (img.isNull())
        return {};
    const bool large = qint64(img.width()) * img.height() > MaxSendPixels;
    if (ext != QLatin1String("BMP") && !(ext == QLatin1String("JPG") && large))
        return Path;
    // A small BMP skips this and is only re-encoded.
    if (large)
        img = img.scaled(SendPictureSize(img.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QDir().mkpath(TempDir);
    // Sixteen random hex digits name the copy, so pictures prepared one after another do not
    // overwrite each other in TempDir.
    const QString out =
        QDir(TempDir).filePath(QUuid::createUuid().toString(QUuid::Id128).left(16).toUpper() + QStringLiteral(".JPG"));
    // A failed save returns the same empty string as an unreadable picture, so callers have one
    // failure to test for.
    return img.save(out, "JPG") ? out : QString();
}

bool SplitOpenLink(const QString &Url, QString &Command, QString &Value)
{
    const QString t = Url.trimmed();
    if (!t.startsWith(QLatin1String("open://"), Qt::CaseInsensitive))
        return false;
    const QString rest = t.mid(7);
    const qsizetype eq = rest.indexOf(u'=');
    Command = eq < 0 ? rest : rest.left(eq);
    Value = eq < 0 ? QString() : rest.mid(eq + 1);
    return true;
}

bool IsRunnableFile(const QString &Path)
{
    static const QStringList runnable = {
        QStringLiteral("exe"), QStringLiteral("com"),  QStringLiteral("bat"),     QStringLiteral("cmd"),
        QStringLiteral("msi"), QStringLiteral("scr"),  QStringLiteral("vbs"),     QStringLiteral("js"),
        QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("py"),      QStringLiteral("pl"),
        QStringLiteral("run"), QStringLiteral("bin"),  QStringLiteral("desktop"), QStringLiteral("appimage"),
        QStringLiteral("jar"), QStringLiteral("lnk"),  QStringLiteral("ps1"),     QStringLiteral("command")};
    const QFileInfo fi(Path);
    // The suffix counts even without the executable permission, because the desktop may start such
    // a file through its associated program.
    return fi.isExecutable() || runnable.contains(fi.suffix().toLower());
}

namespace {
TFileOpener &fileOpener()
{
    static TFileOpener opener;
    return opener;
}
} // namespace

void SetFileOpener(TFileOpener Opener)
{
    fileOpener() = std::move(Opener);
}

void OpenSavedFile(const QString &Path, bool Folder)
{
    // A set opener replaces the desktop for files and folders alike; an empty one falls through to
    // the code below.
    if (fileOpener())
        return fileOpener()(Path, Folder);
    if (!Folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
        return;
    }
    // The file manager selects the file when it offers ShowItems, else the folder opens.
    const bool shown = QProcess::startDetached(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--dest=org.freedesktop.FileManager1"),
         QStringLiteral("--type=method_call"), QStringLiteral("/org/freedesktop/FileManager1"),
         QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
         QStringLiteral("array:string:") + QUrl::fromLocalFile(Path).toString(), QStringLiteral("string:")});
    if (!shown)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Path).absolutePath()));
}

QString OwnHeadLine(const QString &Name, const QString &Time)
{
    // Both values go into one arg call, which does not scan inserted text again, so a name
    // containing "%2" stays as typed.
    return QStringLiteral("<div class=\"FYDX\">%1 %2</div>").arg(Name.toHtmlEscaped(), Time.toHtmlEscaped());
}

QString OwnPendingLine(const QString &Name, const QString &Time, bool Failed)
{
    return QStringLiteral("<div class=\"FYDX\">%1 %2 <span style=\"color:#808080\">%3</span></div>")
        .arg(Name.toHtmlEscaped(), Time.toHtmlEscaped(), Failed ? QStringLiteral("未发送") : QStringLiteral("发送中…"));
}

QString StoredTimeText(const QDateTime &At)
{
    return At.toString(QStringLiteral("MM月dd日 HH:mm:ss"));
}

bool ReadStoredAnswer(const QString &Reply, qint64 &ID, QDateTime &At)
{
    const QString text = Reply.trimmed();
    bool ok = false;
    // "123,2024-12-15 11:21:24" gives ID 123 and that time. Without a comma the whole reply is
    // taken as the ID.
    ID = text.section(u',', 0, 0).trimmed().toLongLong(&ok);
    if (!ok || ID <= 0) {
        ID = 0;
        return false;
    }
    // A missing or malformed time still returns true but leaves At invalid, so callers check At
    // before using it.
    At = QDateTime::fromString(text.section(u',', 1).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return true;
}

QString PeerHeadLine(const QString &Name, const QString &Time)
{
    // The server's stamp reads as the own lines do ("12月15日 11:21:24"): one format in a chat.
    const QDateTime at = QDateTime::fromString(Time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A stamp in another format is shown as it came.
    const QString shown = at.isValid() ? at.toString(QStringLiteral("MM月dd日 HH:mm:ss")) : Time;
    return QStringLiteral("<div class=\"JSDX\">%1</div>").arg((Name + u' ' + shown).toHtmlEscaped());
}

QString FailureText(const QString &Text, bool Picture, bool LoginEnded)
{
    // Picture takes precedence over LoginEnded when both are set. The result is plain text;
    // FailureLines escapes it.
    return (Picture      ? QStringLiteral("图片发送失败,消息“%1”未发送。")
            : LoginEnded ? QStringLiteral("登录已失效,消息“%1”未能发送。")
                         : QStringLiteral("由于网络方面原因,消息“%1”发送失败。"))
        .arg(Text);
}

QString FailureSubject(const QString &Html)
{
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*\\bsrc\\s*=\\s*\"([^\"]*)\"[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString html;
    qsizetype from = 0;
    for (auto it = img.globalMatch(Html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The attribute is still HTML, so a pass through a text fragment turns entities such as
        // &amp; back into characters before the path is built.
        const QString path = ImgSrcToPath(QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText());
        // The empty check matters because every path starts with an empty string and would then
        // count as an emoticon.
        const QString name = !FacialDir.isEmpty() && path.startsWith(FacialDir)
                                 ? QStringLiteral("[表情]")
                                 : QStringLiteral("[图片 %1]").arg(QFileInfo(path).fileName());
        // The label is escaped because the assembled text is parsed as HTML once more at the end.
        html += Html.mid(from, m.capturedStart() - from) + name.toHtmlEscaped();
        from = m.capturedEnd();
    }
    html += Html.mid(from);
    return QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
}

static void initNoticeResources()
{
    // Resources in a static library need this call to be registered, and the macro must be used
    // outside a namespace, hence the separate function.
    Q_INIT_RESOURCE(notices);
}

QString NoticePicturePath(int Kind)
{
    const QString name = Kind == 1 ? QStringLiteral("query.png") : QStringLiteral("error.png");
    const QString path = ProgramDir::path(QStringLiteral("Dat/") + name);
    if (!QFileInfo::exists(path)) {
        // The static initialiser runs the registration once, at the first missing picture.
        static const bool loaded = (initNoticeResources(), true);
        Q_UNUSED(loaded);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(QStringLiteral(":/notices/") + name, path);
        // Files copied out of Qt resources come out read-only; this makes the copy writable for
        // its owner.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return path;
}

QString NoticePictureUrl(int Kind)
{
    return FileUrlOf(NoticePicturePath(Kind));
}

QString FailureLines(const QString &Time, const QString &Text, int ResendKey, bool Picture, bool LoginEnded)
{
    return QStringLiteral("<div class=\"FYDX\"><img src=\"%4\"> %1</div>"
                          "<div class=\"CWDX\">%2<a href=\"Open://重发=%3\">重新发送</a></div><br>")
        .arg(Time.toHtmlEscaped(), FailureText(Text, Picture, LoginEnded).toHtmlEscaped(), QString::number(ResendKey),
             NoticePictureUrl(0).toHtmlEscaped());
}

QString NoticeLines(const QString &IconUrl, const QString &Time, const QString &TextHtml)
{
    // TextHtml goes in as it is, so the caller escapes any plain text in it.
    return QStringLiteral("<div><img src=\"%1\"><a class=\"FYDX\"> %2</a></div><div class=\"CWDX\">%3</div><br>")
        .arg(IconUrl.toHtmlEscaped(), Time.toHtmlEscaped(), TextHtml);
}

QString EarlierLine(int Count)
{
    return QStringLiteral(
               "<div class=\"CWDX\">还有%1条更早的未读消息。<a href=\"Open://更早=%1\">查看更早的消息</a></div>")
        .arg(Count);
}

bool PostChatMessage(const QString &Body, quint8 XXLB, quint8 CKLB, qint64 CKID, qint64 ZQID, const QString &OwnName,
                     QString *Reply, const QString &SendID, bool *Answered)
{
    TMyXML x;
    x.Reset();
    x.AddRecord(QStringLiteral("REC"));
    x.SetField(QStringLiteral("FYID"), LoginAccount);
    x.SetField(QStringLiteral("FYXM"), OwnName);
    x.SetField(QStringLiteral("FYSJ"), TalkTimeText());
    x.SetField(QStringLiteral("CKID"), CKID);
    x.SetField(QStringLiteral("XXLB"), int(XXLB));
    x.SetField(QStringLiteral("CKLB"), int(CKLB));
    x.SetField(QStringLiteral("ZQID"), ZQID);
    x.SetFieldCData(QStringLiteral("MSG"), Body);
    // An extra field: a service that does not know it stores the message as before.
    if (!SendID.isEmpty())
        x.SetField(QStringLiteral("SendID"), SendID);
    TCrcDec dec;
    PostMyXml(x, QStringLiteral("PostQQMsg"), dec, Answered);
    // Filled on success and on failure alike: a reply may name the stored row or hold the reason
    // for a refusal.
    if (Reply)
        *Reply = Gbk::decode(dec.Text);
    return dec.Flag == 0;
}

int NewTransferNumber()
{
    // The upper bound is exclusive, so the range is 1 to 2147483646; 0 never occurs.
    return int(QRandomGenerator::global()->bounded(1, 0x7FFFFFFF));
}

QString QuotedFileText(const QString &Name, qint64 Size)
{
    // Neither part is escaped here; escape the result before it goes into HTML.
    return QStringLiteral("“%1”(%2)").arg(Name, SizeText(Size));
}

QString RefusedFileHtml(const QString &Words, const QString &QuotedHtml)
{
    return QStringLiteral("%1%2。").arg(Words.toHtmlEscaped(), QuotedHtml);
}

QString SavedName(const QString &Offered, const QString &SavedPath)
{
    return SavedPath.isEmpty() ? Offered : QFileInfo(SavedPath).fileName();
}

QPoint &LastTalkFormPos()
{
    static QPoint p(-1000, -1000);
    return p;
}

QPoint TalkFormPlace(const QRect &Screen, const QSize &Size, const QPoint &Current, const QPoint &Last)
{
    const QPoint centre(Screen.left() + (Screen.width() - Size.width()) / 2,
                        Screen.top() + (Screen.height() - Size.height()) / 2);
    // On a 1920x1080 screen a 600x500 window centres at (660, 290) and the next goes to (680,
    // 310). Once Current.x passes 760 the row starts again at the centre. The first test must use
    // the same start value as LastTalkFormPos; storing the new place is left to the caller.
    if (Last == QPoint(-1000, -1000) || Current.x() > centre.x() + 100)
        return centre;
    return Last + QPoint(20, 20);
}
