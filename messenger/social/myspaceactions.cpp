// The personal space's summary, links, bottom bar (follow, block, report) and the opener.
#include "cloudfilerow.h"
#include "dialogs.h"
#include "feedlist.h"
#include "gbk.h"
#include "gerenxcform.h"
#include "localdb.h"
#include "msgsboxunit.h"
#include "mygerenzlform.h"
#include "myspaceform.h"
#include "myxml.h"
#include "nonglifunc.h"
#include "photoroutines.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "qunlistform.h"
#include "socialrecords.h"
#include "sqlquote.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zkmainunit.h"
#include "zkpubfun.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include "clock.h"
#include "debugmsgunit.h"

#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QUrl>

namespace {
// This is written into the field as ordinary text, so code that reads Edit1 has to tell it from an
// address; Edit1Click passes it to SpaceWebPageUrl for that.
const QString WebPlaceholder = QStringLiteral("输入您的个人网址");

// Raising alone would leave a minimized window in the task bar, so it is restored first.
void raiseWindow(QWidget *w)
{
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

// The picture file into a label (cleared when there is none).
void showPicture(QLabel *Label, const QString &File)
{
    // A file that cannot be read is treated like none. The picture is fitted into the label's
    // current size with its proportions kept: 200x100 in a 60x60 label becomes 60x30.
    QPixmap p;
    if (!File.isEmpty() && p.load(File))
        Label->setPixmap(p.scaled(Label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        Label->clear();
}
} // namespace

void TMySpaceForm::recordVisit()
{
    // Looking at one's own space is not counted and sends no notice.
    if (AID == LoginAccountNo)
        return;
    TSpaceBusy busy(this);
    // The visit is a count; the space opens whether it was recorded or not.
    try {
        RecordVisit(int(AID));
    } catch (const TRecordError &e) {
        // A failed record is only logged, and the return skips the notice, as no count has
        // changed.
        WriteLog(QStringLiteral("RecordVisit %1: %2").arg(AID).arg(e.Text));
        return;
    }
    // The visited user's visitor count follows.
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), XXLB_GuanZhu);
}

// Runs several independent queries, each filling its own part of the window. A query that fails
// leaves its labels as they were and does not stop the next ones. Panel12Click and the other
// openers later copy the texts set here, so they show what was last loaded.
void TMySpaceForm::LoadSummary()
{
    TSpaceBusy busy(this);
    TMyXML doc;
    if (SeleSQLToDoc(doc, QStringLiteral("SELECT CSDate,INDate,XB,Seng,Shi,DHHM,GRNetAdress,Company,SuoSuXY,JinYinXM,"
                                         "XinQuAH,GeRenSM FROM ZkUsers WHERE ID=%1")
                              .arg(AID)) &&
        doc.RecordCount() == 1) {
        const auto str = [&doc](const char *f) { return doc.GetStr(0, QString::fromLatin1(f), QString()); };
        const int birth = int(doc.GetFloat(0, QStringLiteral("CSDate"), 0));
        const QString sex = str("XB");
        // Any value other than 男, an empty one included, gets magenta. The colour is kept in a
        // member because Panel12Click hands it to the profile window.
        m_sexColour = sex == QStringLiteral("男") ? QColor(185, 209, 234) : QColor(Qt::magenta);
        Label1XBLL->setStyleSheet(QStringLiteral("background: %1;").arg(m_sexColour.name()));
        // A birthday not set (or before 1900) gives no age, zodiac or star sign.
        if (birth > 19000000) {
            // The age is a plain difference of years, whatever the month: a birth on 19901231
            // counts as 34 throughout 2024.
            const int age = Clock::now().date().year() - birth / 10000;
            Label1XBLL->setText(sex + QStringLiteral("%1").arg(age, 3));
            int ly = 0, lm = 0, ld = 0;
            // Splits yyyymmdd by division: 19900501 gives 1990, then 199005 % 100 = 5, then 1.
            SolarToLunar(birth / 10000, birth / 100 % 100, birth % 100, ly, lm, ld);
            LabelSX->setText(ly > 0 ? QStringLiteral("属") + ZodiacAnimal(ly) : QString());
            LabelXZ->setText(StarSign(birth));
        } else {
            Label1XBLL->setText(sex);
            LabelSX->clear();
            LabelXZ->clear();
        }
        LabelCity->setText(str("Seng") + str("Shi"));
        const QString web = str("GRNetAdress");
        // The prompt asks the owner; a visitor sees an empty address.
        Edit1->setText(!web.trimmed().isEmpty() ? web : OwnSpace ? WebPlaceholder : QString());
        Edit2->setText(str("Company"));
        Edit3->setText(str("DHHM"));
        Edit4->setText(str("SuoSuXY"));
        bsSkinRichEdit1->setPlainText(str("JinYinXM"));
        bsSkinRichEdit2->setPlainText(str("XinQuAH"));
        bsSkinRichEdit3->setPlainText(str("GeRenSM"));
        // Taking the first eight characters drops a fractional tail: toInt would reject 20120305.0
        // as a whole and return 0.
        bsSkinStdLabel3->setText(IntDateTextNZ(str("INDate").left(8).toInt()));
    }
    TMyXML post;
    if (SeleSQLToDoc(post, QStringLiteral("SELECT TOP 1 B.ID ID,PLText FROM MSGDongTai A LEFT JOIN MSGDTPhotos B ON "
                                          "B.DTID=A.ID WHERE A.UID=%1 ORDER BY MKRQ DESC")
                               .arg(AID))) {
        if (post.RecordCount() == 1) {
            bsSkinStdLabel1->setText(ChatPlainText(post.GetStr(0, QStringLiteral("PLText"), QString()), 28));
            // The LEFT JOIN keeps a post that has no picture. Its ID is then empty and converts to
            // 0, which clears the label instead of starting a download.
            const qint64 id = post.GetStr(0, QStringLiteral("ID"), QString()).toLongLong();
            showPicture(Image1, id != 0 ? keepFile(DownloadPhotoFile(QStringLiteral("DT"), QStringLiteral("Min"), id))
                                        : QString());
        } else {
            bsSkinStdLabel1->clear();
        }
    }
    TMyXML album;
    if (SeleSQLToDoc(album, QStringLiteral("SELECT TOP 1 ID,ACap FROM MSGPhotos WHERE DID=%1 AND FLX='GRPhoto' ORDER "
                                           "BY MKRQ DESC")
                                .arg(AID))) {
        if (album.RecordCount() == 1) {
            bsSkinStdLabel2->setText(ShortenText(album.GetStr(0, QStringLiteral("ACap"), QString()), 28, false));
            const qint64 id = album.GetStr(0, QStringLiteral("ID"), QString()).toLongLong();
            showPicture(Image4, id != 0 ? keepFile(DownloadPhotoFile(QStringLiteral("XC"), QStringLiteral("Min"), id))
                                        : QString());
        } else {
            bsSkinStdLabel2->clear();
        }
    }
    TMyXML group;
    // A single arg call fills both places of %1, so the count of memberships and the newest own
    // group concern the same user.
    if (SeleSQLToDoc(group, QStringLiteral("SELECT TOP 1 ID,CName,(SELECT COUNT(*) FROM ZkCrods WHERE UseID=%1) GS "
                                           "FROM ZkCrowd WHERE MainID=%1 ORDER BY MKDATE DESC")
                                .arg(AID)) &&
        group.RecordCount() == 1) {
        bsSkinStdLabel4->setText(group.GetStr(0, QStringLiteral("CName"), QString()));
        const int gs = group.GetInt(0, QStringLiteral("GS"), 0);
        // The label has room for three digits in its text, so 1500 shows as 999 while the tooltip
        // gives the full number.
        Label11->setText(gs < 1000 ? QString::number(gs) : QStringLiteral("999"));
        Label11->setToolTip(QString::number(gs));
        QImage head;
        // The hook may be unset, so it is tested before the call; without a head Image7 keeps its
        // picture.
        if (GetHeadProc && GetHeadProc(head, 1, 20, group.GetInt(0, QStringLiteral("ID"), 0)))
            Image7->setPixmap(QPixmap::fromImage(head));
    }
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // window is not yet on screen, and the query would be skipped.
    if (!Panel17->isHidden()) {
        TCrcDec dec;
        WebGetFieldValue(QStringLiteral("SELECT COUNT(*) N FROM ZkFrnds WHERE UseID=%1 AND FrdID=%2")
                             .arg(Sql::num(LoginAccountNo), Sql::num(AID)),
                         true, dec);
        // The label's text is the stored follow state, since Label20Click decides by it whether to
        // follow or unfollow. A failed query therefore leaves it unchanged rather than guessing.
        if (dec.Flag == 0)
            Label20->setText(Gbk::decode(dec.Text).trimmed() == QLatin1String("1") ? QStringLiteral("取消关注")
                                                                                   : QStringLiteral("添加关注"));
    }
}

// One window per user. A new one gets its id and header texts from the labels here before show(),
// without a query of its own from this method.
void TMySpaceForm::bsSkinStdLabel1Click()
{
    if (TMyForm *open = FindFormOf(QStringLiteral("TMyDongTaiForm"), AID, 0))
        return raiseWindow(open);
    auto *w = new TMyDongTaiForm;
    w->AID = AID;
    w->SetAMC(AMC());
    w->LabelNC_HM->setText(LabelNCHM->text());
    w->LabelFTilte->setText(LabelFTilte->text());
    w->Label1XBLL->setText(Label1XBLL->text());
    // The style sheet carries the background colour of the sex-and-age label.
    w->Label1XBLL->setStyleSheet(Label1XBLL->styleSheet());
    w->LabelSX->setText(LabelSX->text());
    w->LabelXZ->setText(LabelXZ->text());
    w->LabelCity->setText(LabelCity->text());
    w->show();
}

void TMySpaceForm::bsSkinStdLabel2Click()
{
    // The owner's album: one window per user, raised when already open.
    OpenPersonalAlbum(AID, OwnerName, LabelFTilte->text(), m_head);
}

// The header is copied from what the space shows now. If the profile is already open,
// OpenProfileForm raises it and leaves the header unused.
void TMySpaceForm::Panel12Click()
{
    TProfileHeader h;
    h.Avatar = m_head;
    h.Name = AMC();
    h.NameLine = LabelNCHM->text();
    h.Signature = LabelFTilte->text();
    h.SexAge = Label1XBLL->text();
    h.SexAgeColor = m_sexColour;
    h.Zodiac = LabelSX->text();
    h.StarSign = LabelXZ->text();
    h.City = LabelCity->text();
    OpenProfileForm(AID, h);
}

// As with the posts window, an open list is raised, and a new one is given its id and header
// before it is shown.
void TMySpaceForm::bsSkinStdLabel4Click()
{
    if (TMyForm *open = FindFormOf(QStringLiteral("TQunListForm"), AID, 0))
        return raiseWindow(open);
    auto *w = new TQunListForm;
    w->AID = AID;
    w->SetAMC(AMC());
    w->TPPanel1->SetOnLine(true);
    w->TPPanel1->SetIconBmp(m_head);
    w->LabelName->setText(LabelNCHM->text());
    w->LabelSign->setText(LabelFTilte->text());
    w->show();
}

void TMySpaceForm::Edit1Click()
{
    // While the space is being edited, a click in the field must not open the page.
    if (Panel2->Wall.EditMode)
        return;
    const QUrl url = SpaceWebPageUrl(Edit1->text(), WebPlaceholder);
    // OpenUrlProc() returns the hook itself, so it is tested before the second call runs it. An
    // invalid address is ignored without a message.
    if (url.isValid() && CloudRows::OpenUrlProc())
        CloudRows::OpenUrlProc()(url);
}

void TMySpaceForm::Label19Click()
{
    const TFindFormResult r = OpenTalkForm(AID, 0);
    // Any status other than 1, or a missing form, ends the click without a message.
    if (r.Status != 1 || !r.Form)
        return;
    if (TTalkWindow *t = TalkOf(r.Form)) {
        t->OwnName = ZkNetConst::MyNickName;
        t->SetPeerName(OwnerName);
        t->SetPeerSignature(LabelFTilte->text());
        r.Form->show();
        const TZkQQUser *row = FindUserRow(int(AID), 0);
        // A user without a row in the list is shown as offline.
        t->SetPeerOnline(row && !row->DownLine());
    } else {
        r.Form->show();
    }
}

void TMySpaceForm::Label20Click()
{
    TSpaceBusy busy(this);
    // The text on the label selects the action, so it must match the strings set in LoadSummary
    // and below exactly.
    if (Label20->text() == QStringLiteral("添加关注")) {
        TCrcDec dec;
        WebGetFieldValue(QStringLiteral("EXEC dbo.GuanZhuPeople %1,%2").arg(Sql::num(LoginAccountNo), Sql::num(AID)),
                         true, dec);
        const QString result = Gbk::decode(dec.Text).trimmed();
        // Results 0, 3 and 4 switch the label to the followed state and notify the list and the
        // other user. For any other result only the tip below appears, which is shown in each
        // case.
        if (dec.Flag == 0 &&
            (result == QLatin1String("0") || result == QLatin1String("3") || result == QLatin1String("4"))) {
            Label20->setText(QStringLiteral("取消关注"));
            if (MainNotifyProc)
                MainNotifyProc(this, QStringLiteral("更新关注列表"));
            if (SendMsgNoticeProc)
                SendMsgNoticeProc(qint32(AID), XXLB_GuanZhu);
        }
        ShowControlTip(Label20, FollowResultText(dec.Flag != 0, result), QStringLiteral("消息"));
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定取消关注吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // If the delete fails the method ends here, so the label, the follow list and the other user
    // keep the old state.
    if (!WebRunSql(
            QStringLiteral("DELETE ZkFrnds WHERE UseID=%1 AND FrdID=%2").arg(Sql::num(LoginAccountNo), Sql::num(AID)),
            true))
        return;
    Label20->setText(QStringLiteral("添加关注"));
    if (MainNotifyProc)
        MainNotifyProc(this, QStringLiteral("更新关注列表"));
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), XXLB_GuanZhu);
    ShowControlTip(Label20, QStringLiteral("已成功取消关注"), QStringLiteral("消息"));
}

void TMySpaceForm::Label21Click()
{
    PopupMenu1->popup(QCursor::pos());
}

void TMySpaceForm::N8Click()
{
    TSpaceBusy busy(this);
    // The NOT EXISTS test keeps a repeated block from adding a second row. Both directions of the
    // follow go in the same batch: when 5 blocks 8, the rows (5,8) and (8,5) are deleted.
    if (!WebRunSql(QStringLiteral("IF NOT EXISTS(SELECT * FROM ZkBlack WHERE UseID=%1 AND FrdID=%2) INSERT "
                                  "ZkBlack(UseID,FrdID) VALUES(%1,%2);DELETE ZkFrnds WHERE (UseID=%1 AND FrdID=%2) OR "
                                  "(UseID=%2 AND FrdID=%1)")
                       .arg(Sql::num(LoginAccountNo), Sql::num(AID)),
                   true))
        return;
    // The block ended the follow both ways: the other side's counts and lists follow too.
    Label20->setText(QStringLiteral("添加关注"));
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(qint32(AID), XXLB_GuanZhu);
    if (PeerBlockedProc())
        PeerBlockedProc()(int(AID));
    Dialogs::messageBox(QStringLiteral("已拉黑!"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning, this);
    // This comes after the message box, so the follow list is refreshed once the user has closed
    // the message.
    if (MainNotifyProc)
        MainNotifyProc(this, QStringLiteral("更新关注列表"));
}

void TMySpaceForm::N1Click(const QString &Reason)
{
    TSpaceBusy busy(this);
    // UseID takes the owner of the space and JuBaoID the logged-in user, the reverse of ZkFrnds
    // and ZkBlack, where UseID is the logged-in one. All three values go in through one arg call,
    // so a %1 inside the reason is not replaced.
    if (WebRunSql(QStringLiteral("INSERT ZkJuBao(UseID,JuBaoID,JuBaoTxt,LX) VALUES(%1,%2,'%3','GeRen')")
                      .arg(Sql::num(AID), Sql::num(LoginAccountNo), Sql::esc(Reason)),
                  true))
        ShowControlTip(Label21, QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"), QStringLiteral("消息"));
}

TMySpaceForm *OpenPersonalSpace(qint64 UID, const QString &Name, const QString &Signature, const QImage &Head)
{
    // For a space already open, the name, signature and head passed in are not applied.
    if (auto *open = qobject_cast<TMySpaceForm *>(FindFormOf(QStringLiteral("TMySpaceForm"), UID, 0))) {
        raiseWindow(open);
        return open;
    }
    auto *f = new TMySpaceForm;
    f->TPPanel1->SetOnLine(true);
    QImage head = Head;
    // The head is looked for in three steps: the one passed in, then the hook, then the default
    // picture. The hook is called only when no head was given and it is set.
    if (head.isNull() && !(GetHeadProc && GetHeadProc(head, 0, 60, UID)))
        head = TLocalDb::DefaultHead(false, 60);
    f->SetHead(head);
    f->SetAMC(Name);
    f->SetSpaceOwner(Name, UID);
    f->LabelFTilte->setText(Signature);
    // The name, id and ownership are all set before show(), so the window has them when it first
    // appears.
    f->SetOwnSpace(UID == LoginAccountNo);
    f->show();
    return f;
}
