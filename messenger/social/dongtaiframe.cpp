#include "dongtaiframe.h"

#include "myxml.h"
#include "pubfununit.h"
#include "sqlquote.h"
#include "zkconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QLabel>
#include <QVBoxLayout>

TDongTaiFrame::TDongTaiFrame(QWidget *Owner) : QFrame(Owner)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setFixedSize(40, 40);
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText);
    LabelAge = new QLabel(this);
    top->addWidget(Image1);
    top->addWidget(Label1, 1);
    top->addWidget(LabelAge);
    lay->addLayout(top);
    LabelText = new QLabel(this);
    LabelText->setTextFormat(Qt::PlainText);
    LabelText->setWordWrap(true);
    LabelText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(LabelText);
    LabelQuoted = new QLabel(this);
    LabelQuoted->setTextFormat(Qt::PlainText);
    LabelQuoted->setWordWrap(true);
    LabelQuoted->hide();
    lay->addWidget(LabelQuoted);
}

void TDongTaiFrame::SetContent(const QString &Text, const QString &Quoted, quint8 Pics, qint64 PostID)
{
    LabelText->setText(Text);
    LabelQuoted->setText(Quoted);
    LabelQuoted->setVisible(!Quoted.isEmpty());
    PicNum = Pics;
    ID = PostID;
}

void TDongTaiFrame::SetAge(qint64 Minutes)
{
    LabelAge->setText(AgoText(Minutes));
}

void TDongTaiFrame::SetAuthorName(const QString &Name)
{
    Label1->setText(Name);
}

void TDongTaiFrame::SetAuthorHead(const QImage &Head)
{
    Image1->setPixmap(QPixmap::fromImage(Head.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void LoadFeedPage(TDTDataStruc &State, bool FirstPage)
{
    if (State.UserID == 0)
        return;
    State.Loaded = true;
    const QString cols =
        QStringLiteral("ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM MSGDongTai");
    const int want = FirstPage ? 8 : 2;
    QString sql;
    if (FirstPage)
        sql = State.Where.isEmpty()
                  ? QStringLiteral("SELECT TOP %1 %2 ORDER BY ID DESC").arg(want).arg(cols)
                  : QStringLiteral("SELECT TOP %1 %2 WHERE %3 ORDER BY ID DESC").arg(want).arg(cols, State.Where);
    else
        sql = State.Where.isEmpty() ? QStringLiteral("SELECT TOP %1 %2 WHERE ID<%3 ORDER BY ID DESC")
                                          .arg(want)
                                          .arg(cols, Sql::num(State.Paging.LastID))
                                    : QStringLiteral("SELECT TOP %1 %2 WHERE (%3) AND (ID<%4) ORDER BY ID DESC")
                                          .arg(want)
                                          .arg(cols, State.Where, Sql::num(State.Paging.LastID));
    const std::unique_ptr<TMyXML> doc = WebQueryToXml(sql, true);
    // A failed request adds nothing.
    if (doc->Error)
        return;
    if (FirstPage) {
        NewFeedContainer(State);
        State.Paging.Reset();
        State.ScrollPos = 0;
    }
    State.Paging.NoMore = doc->RecordCount() < want;
    for (int i = 0; i < doc->RecordCount(); ++i) {
        auto *f = new TDongTaiFrame(State.Container);
        const qint64 id = doc->GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
        f->setObjectName(QStringLiteral("DTComFram%1").arg(id));
        f->PID = doc->GetStr(i, QStringLiteral("PID"), QStringLiteral("0")).toLongLong();
        f->UID = doc->GetInt(i, QStringLiteral("UID"), 0);
        f->SetContent(doc->GetStr(i, QStringLiteral("PLText"), QString()), QString(),
                      quint8(doc->GetInt(i, QStringLiteral("PicNum"), 0)), id);
        f->SetAuthorName(doc->GetStr(i, QStringLiteral("UMC"), QString()));
        QImage head;
        if (GetHeadProc && GetHeadProc(head, 0, 40, f->UID))
            f->SetAuthorHead(head);
        f->SetAge(doc->GetStr(i, QStringLiteral("MKRQ"), QStringLiteral("0")).toLongLong());
        TDTDataStruc *state = &State;
        f->OnRepost = [state](qint64 NewID) {
            if (state->OnNewPost)
                state->OnNewPost(*state, NewID);
        };
        PlacePostFrame(State, f, false);
        State.Paging.LastID = id;
    }
}
