#include "zkqqgroup.h"

#include "clock.h"
#include "nonglifunc.h"
#include "numimage.h"
#include "vclcolor.h"
#include "zkgdiplus.h"
#include "zkpubfun.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace {
const int kTitle = 22;

QFont smallFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    return f;
}

// Heads are shared by many rows (the default head above all): their painted forms are made once
// per picture and kind, never per row, and never change the picture itself.
QImage shownHeadOf(const QImage &head, bool offline)
{
    static QHash<QPair<qint64, bool>, QImage> cache;
    const QPair<qint64, bool> k(head.cacheKey(), offline);
    const auto it = cache.constFind(k);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 4096)
        cache.clear();
    const QImage out = SoftCorners(offline ? GrayBitmap(head) : head);
    cache.insert(k, out);
    return out;
}

QImage smallHeadOf(const QImage &head)
{
    static QHash<qint64, QImage> cache;
    const auto it = cache.constFind(head.cacheKey());
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 4096)
        cache.clear();
    const QImage out = head.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cache.insert(head.cacheKey(), out);
    return out;
}

QImage arrowPicture(bool expanded)
{
    QImage img(22, 22, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    if (expanded)
        p.drawPolygon(QPolygon({QPoint(7, 9), QPoint(15, 9), QPoint(11, 14)}));
    else
        p.drawPolygon(QPolygon({QPoint(9, 7), QPoint(14, 11), QPoint(9, 15)}));
    return img;
}
} // namespace

// ---- TQorPanel ----

TQorPanel::TQorPanel(QWidget *parent) : QWidget(parent)
{
}

void TQorPanel::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    emit MouseEnter();
}

void TQorPanel::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    emit MouseLeave();
}

void TQorPanel::mouseReleaseEvent(QMouseEvent *e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Click();
}

void TQorPanel::mouseDoubleClickEvent(QMouseEvent *e)
{
    QWidget::mouseDoubleClickEvent(e);
    emit DblClick();
}

void TQorPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VclColor::toQColor(Color));
}

// ---- TZkQQUser ----

TZkQQUser::TZkQQUser(TZkQQGroup *Group, bool ShowPresence) : IsQQZMB(ShowPresence), m_group(Group)
{
    m_downLine = ShowPresence;
}

TZkQQUser::~TZkQQUser() = default;

TZkQQUser::Extra &TZkQQUser::x()
{
    if (!m_x)
        m_x = std::make_unique<Extra>();
    return *m_x;
}

void TZkQQUser::Repaint() const
{
    if (m_group)
        m_group->RowChanged(this);
}

void TZkQQUser::SetUID(int V)
{
    const int old = m_uid;
    m_uid = V;
    if (m_group && old != V)
        m_group->RowKeyChanged(this, old);
    Repaint();
}

void TZkQQUser::SetANC(const QString &V)
{
    m_anc = V;
    Repaint();
}

void TZkQQUser::SetBZName(const QString &V)
{
    if (V.isEmpty() && !m_x)
        return;
    x().BZName = V;
    Repaint();
}

QString TZkQQUser::NameText() const
{
    if (!BZName().isEmpty())
        return BZName();
    return ShowLLHM ? QStringLiteral("%1(%2)").arg(m_anc).arg(m_uid) : m_anc;
}

void TZkQQUser::SetMood(const QString &V)
{
    m_mood = V;
    if (m_x)
        m_x->MoodOverridden = false;
    Repaint();
}

void TZkQQUser::SetOverrideMood(const QString &V)
{
    x().OverrideMood = V;
    m_x->MoodOverridden = true;
    Repaint();
}

void TZkQQUser::SetDownLine(bool V)
{
    if (V == m_downLine)
        return;
    m_downLine = V;
    if (m_group)
        m_group->RowOnlineChanged(this, !V);
    Repaint();
}

QImage TZkQQUser::MainHead() const
{
    return m_x && m_x->OwnHead ? m_x->Head : DefaultRowHead();
}

void TZkQQUser::SetMainHead(const QImage &V)
{
    x().Head = V;
    m_x->OwnHead = true;
    Repaint();
}

QImage TZkQQUser::SmallHead() const
{
    const QImage head = MainHead();
    return head.isNull() ? QImage() : smallHeadOf(head);
}

QImage TZkQQUser::ShownHead() const
{
    const QImage head = m_big ? MainHead() : SmallHead();
    return head.isNull() ? head : shownHeadOf(head, m_downLine);
}

void TZkQQUser::SetAddNum(int V)
{
    V = qBound(0, V, 65535);
    const int delta = V - m_addNum;
    if (m_x && m_x->NumChange)
        m_x->NumChange(delta);
    m_addNum = quint16(V);
    if (m_group && delta)
        m_group->RowUnreadChanged(delta);
    Repaint();
}

void TZkQQUser::SetIsDelete(bool V)
{
    m_isDelete = V;
    if (V)
        SetAddNum(0);
}

void TZkQQUser::SetQQBigIcon(bool V)
{
    m_big = V;
    Repaint();
}

void TZkQQUser::SetSelectState(int V)
{
    m_selectState = qint8(V);
    Repaint();
}

void TZkQQUser::SetCSDate(int V)
{
    x().CSDate = V;
    // A row without a birthday shows no age rather than the current year.
    m_x->Age = V > 0 ? Clock::now().date().year() - V / 10000 : 0;
    refreshZodiac();
    Repaint();
}

void TZkQQUser::refreshZodiac()
{
    int lunarYear = 0;
    const int cs = CSDate();
    const QDate d = IntToDate(cs);
    if (cs > 0 && d.isValid()) {
        int lm = 0, ld = 0;
        SolarToLunar(d.year(), d.month(), d.day(), lunarYear, lm, ld);
    }
    x().ZodiacText = QStringLiteral("属%1 %2").arg(ZodiacAnimal(lunarYear), StarSign(cs));
}

void TZkQQUser::SetXB(const QString &V)
{
    if (V == QStringLiteral("无"))
        x().XB = V;
    else
        x().XB = V == QStringLiteral("男") ? V : QStringLiteral("女");
    Repaint();
}

void TZkQQUser::SetSZD(const QString &V)
{
    x().SZD = V;
    Repaint();
}

void TZkQQUser::SetFSTime(const QString &V)
{
    x().FSTime = V;
    Repaint();
}

void TZkQQUser::SetNCHint(const QString &V)
{
    x().NCHint = V;
}

TRowEvent TZkQQUser::OnDBClick() const
{
    if (m_x && m_x->OnDBClick)
        return m_x->OnDBClick;
    return m_group ? m_group->UserOpenTalk : TRowEvent();
}

void TZkQQUser::SetOnDBClick(const TRowEvent &V)
{
    x().OnDBClick = V;
}

TRowEvent TZkQQUser::OnOpenSpace() const
{
    if (m_x && m_x->OnOpenSpace)
        return m_x->OnOpenSpace;
    return m_group ? m_group->OnOpenSpace : TRowEvent();
}

void TZkQQUser::SetOnOpenSpace(const TRowEvent &V)
{
    x().OnOpenSpace = V;
}

void TZkQQUser::SetNumChange(const TNumChange &V)
{
    x().NumChange = V;
}

QString TZkQQUser::SexAgeText() const
{
    if (CSDate() <= 0)
        return XB();
    return QString::asprintf("%s%3d", XB().toUtf8().constData(), Age());
}

QString TZkQQUser::ZodiacPlaceText() const
{
    return QStringLiteral("%1 %2").arg(CSDate() > 0 ? ZodiacText() : QString(), SZD());
}

bool TZkQQUser::SexAgeShown() const
{
    return m_big && !IsQunNoShowXBLL && XB() != QStringLiteral("无");
}

void TZkQQUser::DoDBClick()
{
    if (const TRowEvent e = OnDBClick())
        e(this);
}

// ---- TZkQQGroup ----

TZkQQGroup::TZkQQGroup(QWidget *Owner, bool BigIcons, bool IsQQBand) : TQorPanel(Owner), m_qqBand(IsQQBand), m_big(BigIcons)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    GroupTitle = new TQorPanel(this);
    GroupTitle->setGeometry(0, 0, width(), kTitle);
    Image0 = new QLabel(GroupTitle);
    Image0->setGeometry(0, 0, 22, kTitle);
    Image0->setPixmap(QPixmap::fromImage(arrowPicture(true)));
    Image0->setAttribute(Qt::WA_TransparentForMouseEvents);
    GroupLabel = new QLabel(QStringLiteral("未知分组"), GroupTitle);
    GroupLabel->move(25, 5);
    GroupLabel->setFont(smallFont());
    GroupLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge = new TNumImage(GroupTitle);
    connect(GroupTitle, &TQorPanel::Click, this, [this] { SetExPand(!m_expand); });
    connect(GroupTitle, &TQorPanel::MouseEnter, this, [this] {
        GroupTitle->Color = VclColor::clInactiveCaptionText;
        GroupTitle->update();
    });
    connect(GroupTitle, &TQorPanel::MouseLeave, this, [this] {
        GroupTitle->Color = 0xFFFFFF;
        GroupTitle->update();
    });
    applyHeight();
}

TZkQQGroup::~TZkQQGroup()
{
    FriendGroups().Remove(this);
    QunGroups().Remove(this);
}

void TZkQQGroup::SetGroupName(const QString &V)
{
    m_groupName = V;
    UpdateCaption();
}

void TZkQQGroup::UpdateCaption()
{
    if (m_updating)
        return;
    const QString caption = m_qqBand ? m_groupName + QStringLiteral("[%1/%2]").arg(m_lineOn).arg(Count())
                                     : m_groupName + QStringLiteral("[%1]").arg(Count());
    GroupLabel->setText(caption);
    if (SendString)
        SendString(caption);
}

void TZkQQGroup::SetExPand(bool V)
{
    m_expand = V;
    Image0->setPixmap(QPixmap::fromImage(arrowPicture(V)));
    applyHeight();
}

void TZkQQGroup::SetLineOn(int V)
{
    m_lineOn = std::max(0, V);
    UpdateCaption();
}

void TZkQQGroup::SetIsQQBand(bool V)
{
    m_qqBand = V;
    for (auto &r : m_rows)
        r->SetQQBigIcon(V);
    UpdateCaption();
}

void TZkQQGroup::SetIsHide(bool V)
{
    m_titleHeight = V ? 0 : kTitle;
    GroupTitle->setVisible(!V);
    applyHeight();
}

int TZkQQGroup::FullHeight() const
{
    return m_titleHeight + Count() * (m_big ? 54 : 28);
}

void TZkQQGroup::BeginUpdate()
{
    ++m_updating;
}

void TZkQQGroup::EndUpdate()
{
    if (m_updating > 0 && --m_updating == 0) {
        applyHeight();
        UpdateCaption();
    }
}

void TZkQQGroup::applyHeight()
{
    if (m_updating)
        return;
    setFixedHeight(m_expand ? FullHeight() : m_titleHeight);
    update();
}

void TZkQQGroup::resizeEvent(QResizeEvent *e)
{
    TQorPanel::resizeEvent(e);
    GroupTitle->setGeometry(0, 0, width(), kTitle);
    GroupLabel->resize(std::max(0, width() - 60), 14);
    m_badge->move(width() - 20 - m_badge->width() / 2, 3);
}

int TZkQQGroup::IndexOf(const TZkQQUser *Row) const
{
    return Row && Row->m_group == this ? Row->m_index : -1;
}

void TZkQQGroup::renumber(size_t from)
{
    for (size_t i = from; i < m_rows.size(); ++i)
        m_rows[i]->m_index = int(i);
}

QList<TZkQQUser *> TZkQQGroup::UserList() const
{
    QList<TZkQQUser *> out;
    out.reserve(Count());
    for (const auto &r : m_rows)
        out << r.get();
    std::sort(out.begin(), out.end(), [](const TZkQQUser *a, const TZkQQUser *b) { return a->m_seq < b->m_seq; });
    return out;
}

int TZkQQGroup::AddUser(int UID, const QString &ANC, const QString &BZName, const QString &Mood, quint8 IsMange,
                        quint8 Kind)
{
    return AddUserEx(UID, ANC, BZName, Mood, IsMange, Kind).Status == 1 ? 1 : 0;
}

TAddUserResult TZkQQGroup::AddUserEx(int UID, const QString &ANC, const QString &BZName, const QString &Mood,
                                     quint8 IsMange, quint8 Kind)
{
    if (Kind == 5)
        Kind = XXLB;
    if (TZkQQUser *found = FindUser(UID, Kind))
        return {2, found};
    auto row = std::make_unique<TZkQQUser>(nullptr, m_qqBand);
    row->ShowLLHM = ShowLLHM;
    row->IsQunNoShowXBLL = IsQunNoShowXBLL;
    row->m_big = m_big;
    row->m_uid = UID;
    row->m_anc = ANC;
    if (!BZName.isEmpty())
        row->x().BZName = BZName;
    row->m_mood = Mood;
    row->m_selectState = qint8(SelectState);
    row->IsMange = IsMange;
    row->XXLB = Kind;
    row->m_seq = m_nextSeq++;
    row->m_group = this;
    TZkQQUser *r = row.get();
    r->m_index = Count();
    m_byKey.insert(key(UID, Kind), r);
    m_rows.push_back(std::move(row));
    // A collapsed group that gets a row opens without turning its arrow.
    m_expand = true;
    applyHeight();
    UpdateCaption();
    return {1, r};
}

TZkQQUser *TZkQQGroup::FindUser(int UID, quint8 Kind) const
{
    return m_byKey.value(key(UID, Kind));
}

TZkQQUser *TZkQQGroup::FindAnyUser(int UID) const
{
    TZkQQUser *first = nullptr;
    for (quint8 k = 0; k <= 6; ++k)
        if (TZkQQUser *r = FindUser(UID, k); r && (!first || r->m_seq < first->m_seq))
            first = r;
    return first;
}

void TZkQQGroup::eraseRowAt(size_t index)
{
    std::unique_ptr<TZkQQUser> row = std::move(m_rows[index]);
    m_rows.erase(m_rows.begin() + qsizetype(index));
    renumber(index);
    m_byKey.remove(key(row->m_uid, row->XXLB));
    if (m_hover == row.get())
        m_hover = nullptr;
    if (PopupRow == row.get())
        PopupRow = nullptr;
    if (!row->m_downLine && row->IsQQZMB)
        m_lineOn = std::max(0, m_lineOn - 1);
    if (row->m_addNum)
        RowUnreadChanged(-row->m_addNum);
}

void TZkQQGroup::RemoveRow(TZkQQUser *Row)
{
    const int i = IndexOf(Row);
    if (i < 0)
        return;
    eraseRowAt(size_t(i));
    applyHeight();
    UpdateCaption();
}

void TZkQQGroup::RemoveUser(int UID)
{
    RemoveRow(FindAnyUser(UID));
}

void TZkQQGroup::RemoveUserKind(int UID, quint8 Kind)
{
    while (TZkQQUser *r = FindUser(UID, Kind))
        RemoveRow(r);
}

void TZkQQGroup::ClearUsers()
{
    for (size_t i = m_rows.size(); i-- > 0;)
        eraseRowAt(i);
    applyHeight();
    UpdateCaption();
}

void TZkQQGroup::RemoveAllButSelf()
{
    for (size_t i = m_rows.size(); i-- > 0;)
        if (m_rows[i]->m_uid != OwnRowUID())
            eraseRowAt(i);
    applyHeight();
    UpdateCaption();
}

bool TZkQQGroup::SetUserDownLine(int UID, bool DownLine)
{
    TZkQQUser *r = FindAnyUser(UID);
    if (!r)
        return false;
    const bool comesOnline = r->DownLine() && !DownLine;
    r->SetDownLine(DownLine);
    if (comesOnline)
        MoveRow(r, false);
    return true;
}

void TZkQQGroup::AllDownLine()
{
    for (auto &r : m_rows)
        r->SetDownLine(true);
}

void TZkQQGroup::SetBigIcon(bool Big)
{
    m_big = Big;
    for (auto &r : m_rows)
        r->m_big = Big;
    applyHeight();
}

void TZkQQGroup::SetTitleMenu(QMenu *Menu)
{
    GroupTitle->setContextMenuPolicy(Menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    disconnect(GroupTitle, &QWidget::customContextMenuRequested, this, nullptr);
    if (Menu)
        connect(GroupTitle, &QWidget::customContextMenuRequested, this,
                [this, m = QPointer<QMenu>(Menu)](const QPoint &p) {
                    if (m)
                        m->popup(GroupTitle->mapToGlobal(p));
                });
}

void TZkQQGroup::MoveRow(TZkQQUser *Row, bool ToEnd)
{
    const int i = IndexOf(Row);
    if (i < 0)
        return;
    std::unique_ptr<TZkQQUser> r = std::move(m_rows[size_t(i)]);
    m_rows.erase(m_rows.begin() + i);
    if (ToEnd)
        m_rows.push_back(std::move(r));
    else
        m_rows.insert(m_rows.begin(), std::move(r));
    renumber(ToEnd ? size_t(i) : 0);
    if (m_expand)
        update(0, m_titleHeight, width(), (ToEnd ? Count() : i + 1) * (m_big ? 54 : 28));
}

QRect TZkQQGroup::RowRect(const TZkQQUser *Row) const
{
    const int i = IndexOf(Row);
    const int h = m_big ? 54 : 28;
    return i < 0 ? QRect() : QRect(0, m_titleHeight + i * h, width(), h);
}

TZkQQUser *TZkQQGroup::RowAt(const QPoint &P) const
{
    const int h = m_big ? 54 : 28;
    if (!m_expand || P.y() < m_titleHeight)
        return nullptr;
    const int i = (P.y() - m_titleHeight) / h;
    return i < Count() ? m_rows[size_t(i)].get() : nullptr;
}

void TZkQQGroup::RowKeyChanged(TZkQQUser *Row, int OldUID)
{
    if (m_byKey.value(key(OldUID, Row->XXLB)) == Row)
        m_byKey.remove(key(OldUID, Row->XXLB));
    m_byKey.insert(key(Row->m_uid, Row->XXLB), Row);
}

void TZkQQGroup::RowOnlineChanged(TZkQQUser *, bool Online)
{
    SetLineOn(m_lineOn + (Online ? 1 : -1));
}

void TZkQQGroup::RowUnreadChanged(int Delta)
{
    if (NumChange)
        NumChange(Delta);
    m_unread = std::max(0, m_unread + Delta);
    // Many counts change at once while messages are read in: the badge is drawn once after them.
    if (!m_badgePending) {
        m_badgePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_badgePending = false;
                m_badge->SetCount(quint32(m_unread));
            },
            Qt::QueuedConnection);
    }
}

void TZkQQGroup::RowChanged(const TZkQQUser *Row)
{
    if (!m_expand || !isVisible() || Row->m_index < 0)
        return;
    // Changes that come in bursts (presence, unread counts) repaint once, over the rows they touched.
    const bool idle = m_dirtyFrom > m_dirtyTo;
    m_dirtyFrom = std::min(m_dirtyFrom, Row->m_index);
    m_dirtyTo = std::max(m_dirtyTo, Row->m_index);
    if (idle)
        QMetaObject::invokeMethod(
            this,
            [this] {
                const int h = m_big ? 54 : 28;
                if (m_dirtyFrom <= m_dirtyTo)
                    update(0, m_titleHeight + m_dirtyFrom * h, width(), (m_dirtyTo - m_dirtyFrom + 1) * h);
                m_dirtyFrom = INT_MAX;
                m_dirtyTo = -1;
            },
            Qt::QueuedConnection);
}

void TZkQQGroup::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const QRect clip = e->rect();
    p.fillRect(clip, Qt::white);
    if (!m_expand || m_rows.empty())
        return;
    const int h = m_big ? 54 : 28;
    // Only the rows under the exposed rectangle are painted.
    const int first = std::max(0, (clip.top() - m_titleHeight) / h);
    const int last = std::min(Count() - 1, (clip.bottom() - m_titleHeight) / h);
    p.setFont(smallFont());
    for (int i = first; i <= last; ++i)
        paintRow(p, m_rows[size_t(i)].get(), QRect(0, m_titleHeight + i * h, width(), h));
}

void TZkQQGroup::paintRow(QPainter &p, const TZkQQUser *row, const QRect &r) const
{
    int back = row->Color;
    if (!row->IsTransBack) {
        if (row->SelectState() == 1)
            back = VclColor::clGradientInactiveCaption;
        else if (row == m_hover)
            back = VclColor::clInactiveCaptionText;
    }
    p.fillRect(r, VclColor::toQColor(back));
    const bool big = row->QQBigIcon();
    const int hx = big ? 7 : 4;
    const QImage head = row->ShownHead();
    if (!head.isNull())
        p.drawImage(r.left() + hx, r.top() + hx, head);
    const QFontMetrics fm = p.fontMetrics();
    const QString name = row->NameText();
    p.setPen(VclColor::toQColor(row->FontColor));
    const int nameX = big ? 54 : 28;
    const int nameY = r.top() + (big ? 5 : 8);
    p.drawText(nameX, nameY + fm.ascent(), name);
    const int rightEdge = r.right() - 20;
    int moodX = big ? 54 : nameX + fm.horizontalAdvance(name) + 5;
    const int moodY = r.top() + (big ? 20 : 8);
    if (!row->MoodText().isEmpty() && moodX < rightEdge) {
        p.setPen(QColor(128, 128, 128));
        p.drawText(moodX, moodY + fm.ascent(), fm.elidedText(row->MoodText(), Qt::ElideRight, rightEdge - moodX));
    }
    if (big && row->SexAgeShown()) {
        const QRect sex(r.left() + 54, r.top() + 35, 32, 14);
        p.fillRect(sex, row->XB() == QStringLiteral("男") ? VclColor::toQColor(VclColor::clGradientActiveCaption)
                                                          : QColor(255, 0, 255));
        p.setPen(Qt::white);
        p.drawText(sex, Qt::AlignCenter, row->SexAgeText());
        p.setPen(QColor(128, 128, 128));
        p.drawText(sex.right() + 33, sex.top() + fm.ascent(), row->ZodiacPlaceText());
    }
    if (big && !row->FSTime().isEmpty()) {
        p.setPen(QColor(128, 128, 128));
        p.drawText(QRect(r.left(), r.top() + 5, rightEdge - r.left(), fm.height()), Qt::AlignRight, row->FSTime());
    }
    if (row->AddNum() > 0) {
        const QImage badge = TNumImage::BadgeImage(quint32(row->AddNum()));
        const int by = big ? r.top() + 20 : r.top() + (r.height() - badge.height()) / 2;
        p.drawImage(rightEdge - badge.width() / 2, by, badge);
    }
}

void TZkQQGroup::mousePressEvent(QMouseEvent *e)
{
    TZkQQUser *r = RowAt(e->position().toPoint());
    if (r && e->button() == Qt::LeftButton && r->SelectState() != -1)
        r->SetSelectState(r->SelectState() == 1 ? 0 : 1);
    TQorPanel::mousePressEvent(e);
}

void TZkQQGroup::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (TZkQQUser *r = RowAt(e->position().toPoint()))
        r->DoDBClick();
}

void TZkQQGroup::mouseMoveEvent(QMouseEvent *e)
{
    TZkQQUser *r = RowAt(e->position().toPoint());
    if (r != m_hover) {
        TZkQQUser *old = m_hover;
        m_hover = r;
        if (old)
            update(RowRect(old));
        if (r)
            update(RowRect(r));
    }
    TQorPanel::mouseMoveEvent(e);
}

void TZkQQGroup::leaveEvent(QEvent *e)
{
    if (TZkQQUser *old = m_hover) {
        m_hover = nullptr;
        update(RowRect(old));
    }
    TQorPanel::leaveEvent(e);
}

void TZkQQGroup::contextMenuEvent(QContextMenuEvent *e)
{
    TZkQQUser *r = RowAt(e->pos());
    if (!r || !UserMenu)
        return;
    PopupRow = r;
    UserMenu->popup(e->globalPos());
}

// ---- TGeRenLineList ----

int TGeRenLineList::IsOnLine(int UID) const
{
    const auto it = m_items.constFind(UID);
    return it == m_items.constEnd() ? -1 : it->Online;
}

int TGeRenLineList::GetKind(int UID) const
{
    const auto it = m_items.constFind(UID);
    return it == m_items.constEnd() ? 4 : it->Kind;
}

void TGeRenLineList::SetLine(int UID, int Kind, int Online)
{
    auto it = m_items.find(UID);
    if (it == m_items.end())
        m_items.insert(UID, Rec{quint8(Kind), quint8(Online)});
    else
        it->Online = quint8(Online);
}

// ---- Registries and routines ----

TZkQQGroup *TGroupRegistry::Find(const QString &Name) const
{
    for (const auto &item : m_items)
        if (item.first == Name && item.second)
            return item.second;
    return nullptr;
}

void TGroupRegistry::Add(const QString &Name, TZkQQGroup *Group)
{
    m_items.append({Name, Group});
}

void TGroupRegistry::Remove(TZkQQGroup *Group)
{
    m_items.removeIf([Group](const auto &item) { return item.second == Group || !item.second; });
}

QList<TZkQQGroup *> TGroupRegistry::Groups() const
{
    QList<TZkQQGroup *> out;
    for (const auto &item : m_items)
        if (item.second)
            out << item.second;
    return out;
}

TGroupRegistry &FriendGroups()
{
    static TGroupRegistry r;
    return r;
}

TGroupRegistry &QunGroups()
{
    static TGroupRegistry r;
    return r;
}

TGeRenLineList &LineList()
{
    static TGeRenLineList l;
    return l;
}

int &LastGroupTop()
{
    static int top = 0;
    return top;
}

QImage &DefaultRowHead()
{
    static QImage head;
    return head;
}

int &OwnRowUID()
{
    static int uid = 0;
    return uid;
}

QPoint UserPosInParent(const TZkQQUser *Row)
{
    return Row && Row->Group() ? Row->Group()->RowRect(Row).topLeft() : QPoint();
}

namespace {
TZkQQGroup *stackGroup(const QString &Name, QWidget *Box, bool BigIcons, bool IsQQBand)
{
    auto *g = new TZkQQGroup(Box, BigIcons, IsQQBand);
    // Groups stay in creation order: in the box's layout when it has one, else one under another.
    if (auto *layout = Box ? qobject_cast<QBoxLayout *>(Box->layout()) : nullptr) {
        const int stretch = layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem() ? 1 : 0;
        layout->insertWidget(layout->count() - stretch, g);
    } else {
        g->move(0, LastGroupTop() + 1);
        if (Box)
            g->resize(Box->width(), g->height());
    }
    LastGroupTop() = LastGroupTop() + 1;
    g->SetGroupName(Name);
    g->show();
    return g;
}

TZkQQGroup *registered(TGroupRegistry &reg, const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons,
                       bool IsQQBand)
{
    if (TZkQQGroup *g = reg.Find(Name))
        return g;
    TZkQQGroup *g = stackGroup(Name, Box, BigIcons, IsQQBand);
    g->SetTitleMenu(TitleMenu);
    reg.Add(Name, g);
    return g;
}

TZkQQGroup *byId(TGroupRegistry &reg, bool Fallback, qint64 ID)
{
    TZkQQGroup *fallback = nullptr;
    for (TZkQQGroup *g : reg.Groups()) {
        if (g->ID == ID)
            return g;
        if (g->LB == 1)
            fallback = g;
    }
    return Fallback ? fallback : nullptr;
}
} // namespace

TZkQQGroup *GetFriendGroup(const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons, bool IsQQBand)
{
    return registered(FriendGroups(), Name, Box, TitleMenu, BigIcons, IsQQBand);
}

TZkQQGroup *GetQunGroup(const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons, bool IsQQBand)
{
    return registered(QunGroups(), Name, Box, TitleMenu, BigIcons, IsQQBand);
}

TZkQQGroup *NewGroupPanel(const QString &Name, QWidget *Box)
{
    return stackGroup(Name, Box, false, false);
}

TZkQQUser *FindUserRow(int UID, int Kind)
{
    if (Kind != 0 && Kind != 1)
        return nullptr;
    for (TZkQQGroup *g : (Kind == 0 ? FriendGroups() : QunGroups()).Groups())
        if (TZkQQUser *r = g->FindUser(UID, quint8(Kind)))
            return r;
    return nullptr;
}

bool UserRowExists(int UID, int Kind)
{
    return FindUserRow(UID, Kind) != nullptr;
}

void MoveUserRow(TZkQQUser *Row, bool ToEnd)
{
    if (Row && Row->Group())
        Row->Group()->MoveRow(Row, ToEnd);
}

void RemoveUserEverywhere(int UID, int Kind)
{
    if (Kind != 0 && Kind != 1)
        return;
    for (TZkQQGroup *g : (Kind == 0 ? FriendGroups() : QunGroups()).Groups())
        g->RemoveUserKind(UID, quint8(Kind));
}

TZkQQGroup *FindFriendGroupByID(bool Fallback, qint64 ID)
{
    return byId(FriendGroups(), Fallback, ID);
}

TZkQQGroup *FindQunGroupByID(bool Fallback, qint64 ID)
{
    return byId(QunGroups(), Fallback, ID);
}

void DeleteFriendGroupByID(qint64 ID)
{
    if (TZkQQGroup *g = byId(FriendGroups(), false, ID)) {
        FriendGroups().Remove(g);
        delete g;
    }
}

bool SetFriendDownLine(int UID, bool DownLine)
{
    for (TZkQQGroup *g : FriendGroups().Groups())
        if (g->FindAnyUser(UID))
            return g->SetUserDownLine(UID, DownLine);
    return false;
}

void AllFriendsDownLine(bool IncludeSelf)
{
    for (TZkQQGroup *g : FriendGroups().Groups())
        for (int i = 0; i < g->Count(); ++i)
            if (IncludeSelf || g->Row(i)->UID() != OwnRowUID())
                g->Row(i)->SetDownLine(true);
}

void ClearFriendGroupsButSelf()
{
    for (TZkQQGroup *g : FriendGroups().Groups())
        g->RemoveAllButSelf();
}
