/*
 * Fills contact rows from web searches and recent chats, and runs a popup for choosing a region in
 * four dependent boxes. A fill calls the server, clears the group when a new list starts, then
 * adds and details a row per record. Showing the popup checks the login, loads the first box and
 * follows the preset downwards; a later choice resets the boxes below and loads the next.
 * m_filling is set around changes made by code, so they are not taken for choices. Index 0 means
 * no choice, and the region text and SQL condition end there.
 */
#include "getadressunit.h"

#include "clock.h"
#include "gbk.h"
#include "httpcomm.h"
#include "localdb.h"
#include "myxml.h"
#include "programdir.h"
#include "sqlquote.h"
#include "zkconst.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>

namespace {
void setFoundHead(int Kind, int UID, TZkQQUser *Row)
{
    QImage img;
    // Without a head source, or when it finds nothing, the default picture is used; Kind 1, as the
    // group search passes it, selects the other default.
    if (!GetHeadProc || !GetHeadProc(img, Kind, 40, UID))
        img = TLocalDb::DefaultHead(Kind == 1, 40);
    Row->SetMainHead(img);
}
} // namespace

// False means either a failed call, which leaves the rows and NoMore as they were, or a page
// without rows. Page 1 replaces the old rows, later pages add to them.
bool FillSearchFriends(TZkQQGroup *Group, int Page, int UID, int FindLX, const QString &Findstr, bool &NoMore)
{
    TMyXML doc;
    if (!WebCallToDoc(doc, QString(),
                      QStringLiteral("Findstr=%1\aPage=%2\aPageLen=%3\aFindLX=%4\aUID=%5")
                          .arg(Findstr)
                          .arg(Page)
                          .arg(FindPageLen)
                          .arg(FindLX)
                          .arg(UID),
                      QStringLiteral("FindFrend")))
        return false;
    if (Page == 1)
        Group->ClearUsers();
    // A page that is not full is taken as the last. When the last one happens to be full, the next
    // call returns no rows and sets NoMore.
    NoMore = doc.RecordCount() < FindPageLen;
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const int id = doc.GetInt(i, QStringLiteral("ID"), 0);
        TZkQQUser *row = Group
                             ->AddUserEx(id, doc.GetStr(i, QStringLiteral("NC"), QString()), QString(),
                                         doc.GetStr(i, QStringLiteral("BZ"), QString()), 0, Group->XXLB)
                             .Row;
        row->SetXB(doc.GetStr(i, QStringLiteral("XB"), QString()));
        row->SetCSDate(doc.GetInt(i, QStringLiteral("CSDate"), 0));
        row->SetSZD(doc.GetStr(i, QStringLiteral("Seng"), QString()) + u' ' +
                    doc.GetStr(i, QStringLiteral("Shi"), QString()) + u' ' +
                    doc.GetStr(i, QStringLiteral("QuXan"), QString()));
        if (FindLX == 8)
            row->SetFSTime(AgoText(doc.GetStr(i, QStringLiteral("JGSJ"), QStringLiteral("0")).toLongLong()));
        setFoundHead(0, id, row);
        // A negative answer sends the question to the server, one more web call for this row. A
        // failed call or a reply that is no number counts as 0, which marks the row as down.
        int state = LineList().IsOnLine(id);
        if (state < 0) {
            TCrcDec dec;
            WebGetFieldValue(QStringLiteral("dbo.GETLineZT %1").arg(id), true, dec);
            state = dec.Flag == 0 ? Gbk::decode(dec.Text).trimmed().toInt() : 0;
        }
        row->SetDownLine(state == 0);
        if (state == 1)
            MoveUserRow(row, false);
    }
    return doc.RecordCount() > 0;
}

bool FillSearchFriendsWhere(TZkQQGroup *Group, TFindZkQQWhere &Where)
{
    return FillSearchFriends(Group, Where.Page, Where.UID, Where.FindLX, Where.Findstr, Where.NoMore);
}

bool FillSearchGroups(TZkQQGroup *Group, TFindZkQQWhere &Where)
{
    TMyXML doc;
    if (!WebCallToDoc(doc, QString(),
                      QStringLiteral("Findstr=%1\aFindKWord=%2\aPage=%3\aPageLen=%4\aFindLX=%5\aUID=%6")
                          .arg(Where.Findstr, Where.FindKWord)
                          .arg(Where.Page)
                          .arg(FindPageLen)
                          .arg(Where.FindLX)
                          .arg(Where.UID),
                      QStringLiteral("FindAhotherQun")))
        return false;
    if (Where.Page == 1)
        Group->ClearUsers();
    Where.NoMore = doc.RecordCount() < FindPageLen;
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const int id = doc.GetInt(i, QStringLiteral("ID"), 0);
        TZkQQUser *row = Group
                             ->AddUserEx(id, doc.GetStr(i, QStringLiteral("CName"), QString()), QString(),
                                         doc.GetStr(i, QStringLiteral("BZ"), QString()), 0, Group->XXLB)
                             .Row;
        row->SetXB(QStringLiteral("无"));
        row->SetSZD(QStringLiteral("%1(%2人)")
                        .arg(doc.GetStr(i, QStringLiteral("QunLB"), QString()))
                        .arg(doc.GetInt(i, QStringLiteral("QunGM"), 0)));
        setFoundHead(1, id, row);
    }
    return doc.RecordCount() > 0;
}

bool FillRecent(TZkQQGroup *Group, int UID)
{
    TMyXML doc;
    if (!WebCallToDoc(doc, QString(), QStringLiteral("UID=%1").arg(UID), QStringLiteral("FindRecently")))
        return false;
    // Cleared only after the call succeeded, so a failure keeps the list that was there.
    Group->ClearUsers();
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const int peer = doc.GetInt(i, QStringLiteral("FYID"), 0);
        const int kind = doc.GetInt(i, QStringLiteral("XXLB"), 0);
        const int cklb = doc.GetInt(i, QStringLiteral("CKLB"), 0);
        // The query sits in a callback, so the message is fetched only if RecentItemText asks for
        // it. toLongLong lets nothing but a number into the SQL.
        const QString text = RecentItemText(cklb, [&] {
            return WebGetFieldList(QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=%1")
                                       .arg(doc.GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong()));
        });
        TZkQQUser *row = Group
                             ->AddUserEx(peer, doc.GetStr(i, QStringLiteral("NC"), QString()), QString(),
                                         doc.GetStr(i, QStringLiteral("BZ"), QString()), 0, quint8(kind))
                             .Row;
        row->SetXB(QStringLiteral("无"));
        row->SetFSTime(AgoText(doc.GetStr(i, QStringLiteral("JGSJ"), QStringLiteral("0")).toLongLong()));
        row->SetOverrideMood(text);
        if (kind == 0 || kind == 1)
            setFoundHead(kind, peer, row);
    }
    return doc.RecordCount() > 0;
}

// Stops at the first empty name, so a lower level is not used without those above it: 中国 and 湖南
// give Guo='中国' AND Seng='湖南'. Without names the result is an empty string, not a condition.
QString RegionWhereOf(const QStringList &Names)
{
    static const char *cols[] = {"Guo", "Seng", "Shi", "QuXan"};
    QStringList parts;
    for (int i = 0; i < Names.size() && i < 4; ++i) {
        if (Names[i].isEmpty())
            break;
        parts << QStringLiteral("%1='%2'").arg(QLatin1String(cols[i]), Sql::esc(Names[i]));
    }
    return parts.join(QStringLiteral(" AND "));
}

TGetAdressForm::TGetAdressForm(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Popup)
{
    setObjectName(QStringLiteral("GetAdressForm"));
    setWindowTitle(QStringLiteral("获取所在地"));
    resize(311, 75);
    const QPoint places[] = {{6, 7}, {161, 7}, {6, 47}, {161, 47}};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QComboBox(this);
        b->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
        b->setGeometry(places[i].x(), places[i].y(), 145, 21);
        b->addItem(QStringLiteral("不限"), -1);
        b->setEnabled(i == 0);
        connect(b, &QComboBox::currentIndexChanged, this, [this, i] {
            if (!m_filling)
                levelChanged(i);
        });
        m_boxes << b;
    }
    ComboBox1 = m_boxes[0];
    ComboBox2 = m_boxes[1];
    ComboBox3 = m_boxes[2];
    ComboBox4 = m_boxes[3];
    TimerLogTest = new SeamTimer(this);
    connect(TimerLogTest, &SeamTimer::timeout, this, [this] {
        // The property was recorded when the timer was set: a login that stood then is checked,
        // otherwise logging in is tried again.
        if (TimerLogTest->property("stands").toBool())
            CheckWebSession();
        else
            StartLoginWatch();
    });
}

void TGetAdressForm::StartLoginWatch()
{
    if (WebNotVerified)
        WebLogin();
    TimerLogTest->stop();
    // WebNotVerified is read again after the login attempt: if still set, the next try comes in 10
    // seconds, otherwise the session is checked after 1350 seconds, or 22.5 minutes.
    TimerLogTest->setInterval(WebNotVerified ? 10000 : 1350000);
    TimerLogTest->setProperty("stands", !WebNotVerified);
    TimerLogTest->start();
}

int TGetAdressForm::FillLevel(QComboBox *Box, qint64 ParentID, const QString &Preselect)
{
    const bool top = Box == ComboBox1;
    const QString cache = ProgramDir::path(QStringLiteral("QuanShijieGJName.Bin"));
    QStringList items;
    QFile f(cache);
    // Only the first box uses the file; while it can be opened, the top list is not asked from the
    // server again.
    if (top && f.open(QIODevice::ReadOnly)) {
        items = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    } else {
        TCrcDec dec;
        WebCallText(QString(), QStringLiteral("PID=%1").arg(ParentID), QStringLiteral("GetAdress"), dec);
        if (dec.Flag == 0) {
            items = Gbk::decode(dec.Text).split(u',', Qt::SkipEmptyParts);
            if (top && !items.isEmpty()) {
                QFile out(cache);
                if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    out.write(items.join(u'\n').toUtf8());
            }
        }
    }
    m_filling = true;
    Box->clear();
    Box->addItem(QStringLiteral("不限"), -1);
    // The list alternates id and name: 1,中国,2,日本 gives two entries with the data 1 and 2. The
    // bound i + 1 drops a last id that has no name.
    for (int i = 0; i + 1 < items.size(); i += 2)
        Box->addItem(items[i + 1].trimmed(), items[i].trimmed().toLongLong());
    // findText gives -1 for a name not in the list; max turns that into 0, the entry 不限.
    const int at = Preselect.isEmpty() ? 0 : std::max(0, Box->findText(Preselect));
    Box->setCurrentIndex(at);
    Box->setEnabled(true);
    m_filling = false;
    return at;
}

void TGetAdressForm::levelChanged(int Level)
{
    // The boxes below belong to the old choice. m_filling keeps setCurrentIndex from coming back
    // here through the signal.
    for (int i = Level + 1; i < 4; ++i) {
        m_filling = true;
        m_boxes[i]->setCurrentIndex(0);
        m_boxes[i]->setEnabled(false);
        m_filling = false;
    }
    if (Level < 3 && m_boxes[Level]->currentIndex() > 0)
        FillLevel(m_boxes[Level + 1], m_boxes[Level]->currentData().toLongLong(), PresetWords.value(Level + 1));
    // Called after the boxes below are reset and the next one is loaded, so RegionText() is
    // settled when the owner reads it.
    if (MySele)
        MySele(this);
}

void TGetAdressForm::showEvent(QShowEvent *e)
{
    PresetWords = Preset.split(u' ', Qt::SkipEmptyParts);
    // Padded so that words 0 to 3 can be read even for a short or empty preset.
    while (PresetWords.size() < 5)
        PresetWords << QString();
    StartLoginWatch();
    // More than nine entries, 不限 included, count as a list loaded by an earlier showing, which
    // only needs its selection set again.
    if (ComboBox1->count() > 9) {
        m_filling = true;
        ComboBox1->setCurrentIndex(std::max(0, ComboBox1->findText(PresetWords[0])));
        m_filling = false;
    } else {
        FillLevel(ComboBox1, 0, PresetWords[0]);
    }
    for (int i = 1; i < 4; ++i) {
        m_filling = true;
        m_boxes[i]->clear();
        m_boxes[i]->addItem(QStringLiteral("不限"), -1);
        m_boxes[i]->setEnabled(false);
        m_filling = false;
    }
    // Goes down while the box above holds a choice. With the preset 中国 湖南, both found, the third
    // box is filled but stays on 不限, so the fourth stays disabled.
    for (int i = 1; i < 4 && m_boxes[i - 1]->currentIndex() > 0; ++i)
        FillLevel(m_boxes[i], m_boxes[i - 1]->currentData().toLongLong(), PresetWords[i]);
    QDialog::showEvent(e);
}

void TGetAdressForm::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
    QDialog::changeEvent(e);
}

QStringList TGetAdressForm::chosenNames() const
{
    QStringList out;
    for (QComboBox *b : m_boxes) {
        // Index 0 is 不限 and -1 an empty box; whatever stands below either is not counted.
        if (b->currentIndex() <= 0)
            break;
        out << b->currentText();
    }
    return out;
}

QString TGetAdressForm::RegionText() const
{
    // Joined by the space at which showEvent splits Preset, so the text can be handed back as a
    // preset.
    return chosenNames().join(u' ');
}

QString TGetAdressForm::RegionWhere() const
{
    return RegionWhereOf(chosenNames());
}

QString TGetAdressForm::LastRegionName() const
{
    const QStringList n = chosenNames();
    return n.isEmpty() ? QString() : n.last();
}

bool TGetAdressForm::GetHeadPic(QByteArray &Stream, int UID, const QString &Size, const QString &Kind)
{
    return WebCallToStream(Stream, QStringLiteral("UID=%1\aGG=%2\aGR=%3").arg(UID).arg(Size, Kind),
                           QStringLiteral("GetHeadPic"));
}
