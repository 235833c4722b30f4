/*
 * Keeps and paints collapsible contact lists whose rows are plain records, not widgets. The vector
 * m_rows owns the rows in display order, m_byKey finds them by id and kind, and each row's m_index
 * must equal its place in the vector, which renumber restores after a removal or move. Rows report
 * changes through the Row...Changed methods, which keep the totals and queue repaints. Height, hit
 * testing and painting all work from the title height plus 54 or 28 pixels per row, so these
 * figures must change together. Wrap bulk loads in BeginUpdate and EndUpdate.
 */
#include "zkqqgroup.h"

#include "headcache.h"
#include "myskin.h"
#include "numimage.h"
#include "vclcolor.h"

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
    // A release outside the panel is no click, so a press can be called off by dragging away.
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

// ---- TZkQQGroup ----

TZkQQGroup::TZkQQGroup(QWidget *Owner, bool BigIcons, bool IsQQBand)
    : TQorPanel(Owner), m_qqBand(IsQQBand), m_big(BigIcons)
{
    setMouseTracking(true);
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    GroupTitle = new TQorPanel(this);
    GroupTitle->setGeometry(0, 0, width(), kTitle);
    Image0 = new QLabel(GroupTitle);
    Image0->setGeometry(0, 0, 22, kTitle);
    Image0->setPixmap(QPixmap::fromImage(arrowPicture(true)));
    // Arrow and caption let the mouse through, so hovering over or clicking them reaches
    // GroupTitle.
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
    // The registries hold bare pointers, so the group must leave both before it is gone.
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
    // Three online of ten in group "A" reads "A[3/10]" in a QQ band and "A[10]" otherwise.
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
    // Rows are placed below m_titleHeight, so 0 moves them up to the top edge. IsHide reads the
    // same value.
    m_titleHeight = V ? 0 : kTitle;
    GroupTitle->setVisible(!V);
    applyHeight();
}

int TZkQQGroup::FullHeight() const
{
    // Ten small rows under a visible title need 22 + 10 * 28 = 302 pixels.
    return m_titleHeight + Count() * (m_big ? 54 : 28);
}

void TZkQQGroup::BeginUpdate()
{
    ++m_updating;
}

void TZkQQGroup::EndUpdate()
{
    // Calls nest: only the outermost EndUpdate applies height and caption, and a surplus one does
    // nothing.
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
    // A null row or one from another group gives -1, which the callers treat as "not here".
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
    // MoveRow changes the display order but not m_seq, so sorting by it brings back the order of
    // adding.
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
    // Kind 5 stands for the group's own kind and is replaced before the lookup, so the key holds
    // the real one.
    if (Kind == 5)
        Kind = XXLB;
    // This check keeps each id and kind unique. An existing row is returned as it is; the new
    // name, mood and other arguments are not applied to it.
    if (TZkQQUser *found = FindUser(UID, Kind))
        return {2, found};
    auto row = std::make_unique<TZkQQUser>(nullptr, m_qqBand);
    row->ShowLLHM = ShowLLHM;
    row->IsQunNoShowXBLL = IsQunNoShowXBLL;
    row->m_big = m_big;
    row->m_uid = UID;
    row->m_anc = ANC;
    // The rare part is created only for a row that has a remark, which keeps ordinary rows small.
    if (!BZName.isEmpty())
        row->x().rare().BZName = BZName;
    row->m_mood = Mood;
    row->m_selectState = qint8(SelectState);
    row->IsMange = IsMange;
    row->XXLB = Kind;
    row->m_seq = m_nextSeq++;
    row->m_group = this;
    TZkQQUser *r = row.get();
    r->m_index = Count();
    // The bare pointer stays valid while the vector grows or is reordered, because only the
    // unique_ptr moves and not the row.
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
    // Seven hash lookups replace a scan of the rows, and the lowest m_seq wins. A row stored under
    // a kind above 6 is not found here.
    for (quint8 k = 0; k <= 6; ++k)
        if (TZkQQUser *r = FindUser(UID, k); r && (!first || r->m_seq < first->m_seq))
            first = r;
    return first;
}

void TZkQQGroup::eraseRowAt(size_t index)
{
    // Taking ownership first keeps the row alive until the end, since the steps below still read
    // it. Hash, hover row, popup row, online count and unread total must all let go of it here;
    // height and caption are left to the caller, so that many rows can be erased before one
    // layout.
    std::unique_ptr<TZkQQUser> row = std::move(m_rows[index]);
    m_rows.erase(m_rows.begin() + qsizetype(index));
    renumber(index);
    // The key is rebuilt from the row's present id and kind, so both must match what m_byKey was
    // given.
    m_byKey.remove(key(row->m_uid, row->XXLB));
    if (m_hover == row.get())
        m_hover = nullptr;
    if (PopupRow == row.get())
        PopupRow = nullptr;
    // Only a row that is online and has IsQQZMB set is taken off the online count.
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
    // Going from the back, each erase shifts no rows and leaves renumber nothing to do.
    for (size_t i = m_rows.size(); i-- > 0;)
        eraseRowAt(i);
    applyHeight();
    UpdateCaption();
}

void TZkQQGroup::RemoveAllButSelf()
{
    // Counting down also keeps the walk right when a row stays, as an erase only shifts rows
    // already checked.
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
    // This must be read before SetDownLine overwrites the state. Only a change from offline to
    // online moves the row to the top.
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
    // The field is written directly so that the group is laid out once, not per row.
    for (auto &r : m_rows)
        r->m_big = Big;
    applyHeight();
}

void TZkQQGroup::SetTitleMenu(QMenu *Menu)
{
    GroupTitle->setContextMenuPolicy(Menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    // Dropping the earlier connection keeps repeated calls from opening several menus on one
    // click, and a null Menu just switches the menu off.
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
    // Rows before i keep their index when the row goes to the end; going to the front shifts all
    // from 0 to i, which is why i + 1 rows are then repainted.
    renumber(ToEnd ? size_t(i) : 0);
    if (m_expand)
        update(0, m_titleHeight, width(), (ToEnd ? Count() : i + 1) * (m_big ? 54 : 28));
}

QRect TZkQQGroup::RowRect(const TZkQQUser *Row) const
{
    const int i = IndexOf(Row);
    const int h = m_big ? 54 : 28;
    // Row index 2 in a small list with its title lies at y = 22 + 2 * 28 = 78.
    return i < 0 ? QRect() : QRect(0, m_titleHeight + i * h, width(), h);
}

TZkQQUser *TZkQQGroup::RowAt(const QPoint &P) const
{
    const int h = m_big ? 54 : 28;
    // Points on the title must be refused before the division: it rounds towards zero, so y = 10
    // would give (10 - 22) / 28 = 0, the first row.
    if (!m_expand || P.y() < m_titleHeight)
        return nullptr;
    const int i = (P.y() - m_titleHeight) / h;
    return i < Count() ? m_rows[size_t(i)].get() : nullptr;
}

void TZkQQGroup::RowKeyChanged(TZkQQUser *Row, int OldUID)
{
    // The row already carries its new id here. The old entry goes only if it still points to this
    // row, so another row that took over that key stays findable.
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
    // The listener gets the raw change, whereas the group's own total is held at 0 or above.
    if (NumChange)
        NumChange(Delta);
    m_unread = std::max(0, m_unread + Delta);
    // Many counts change at once while messages are read in: the badge is drawn once after them.
    if (!m_badgePending) {
        // The queued call reads m_unread when it runs, so changes made in the meantime are
        // included without queuing another.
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
    // An empty range is INT_MAX to -1, which also means that no repaint is queued. Changes to rows
    // 4 and 9 widen it to 4..9, and one update covers those six rows.
    m_dirtyFrom = std::min(m_dirtyFrom, Row->m_index);
    m_dirtyTo = std::max(m_dirtyTo, Row->m_index);
    if (idle)
        QMetaObject::invokeMethod(
            this,
            [this] {
                const int h = m_big ? 54 : 28;
                if (m_dirtyFrom <= m_dirtyTo)
                    update(0, m_titleHeight + m_dirtyFrom * h, width(), (m_dirtyTo - m_dirtyFrom + 1) * h);
                // The range must be emptied again, or later changes would find it in use and never
                // queue a repaint.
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
    // With small rows and a title, an exposed strip from y = 100 to 160 paints rows 78 / 28 = 2 to
    // 138 / 28 = 4.
    const int last = std::min(Count() - 1, (clip.bottom() - m_titleHeight) / h);
    p.setFont(smallFont());
    // Has to come before the loop, because painting a row asks for its head.
    prefetchHeads(first, last);
    for (int i = first; i <= last; ++i)
        paintRow(p, m_rows[size_t(i)].get(), QRect(0, m_titleHeight + i * h, width(), h));
}

void TZkQQGroup::prefetchHeads(int first, int last) const
{
    // The painted rows whose heads are still in the store: one read for all of them.
    QHash<QPair<int, int>, QList<qint64>> wanted;
    for (int i = first; i <= last; ++i) {
        const TZkQQUser *row = m_rows[size_t(i)].get();
        // Rows with a head of their own are left out, since that one wins over the stored head.
        // The others are grouped by kind and size, giving one Prefetch call per pair.
        if (row->HasLazyHead() && !(row->m_x && row->m_x->OwnHead) &&
            !HeadCache::IsCached(row->LazyHeadKind(), row->LazyHeadSize(), row->UID()))
            wanted[{row->LazyHeadKind(), row->LazyHeadSize()}] << row->UID();
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        HeadCache::Prefetch(it.key().first, it.key().second, it.value());
}

void TZkQQGroup::paintRow(QPainter &p, const TZkQQUser *row, const QRect &r) const
{
    if (row->IsTransBack) {
        // Translucent: the colour at BlendValue over what is behind, or the skin piece at 0.
        const QImage &skin = Skin().SkinBackground;
        // BlendValue is a percentage: 40 becomes an alpha of 102. At 0 the skin is cut at the
        // row's position in the window, so the pieces of neighbouring rows join up.
        if (row->BlendValue > 0)
            p.fillRect(r, VclColor::toQColor(row->Color, row->BlendValue * 255 / 100));
        else if (!skin.isNull())
            p.drawImage(r.topLeft(), skin, r.translated(mapTo(window(), QPoint(0, 0))));
    } else {
        int back = row->Color;
        // Selection goes before hover, and hover before the row's own colour.
        if (row->SelectState() == 1)
            back = VclColor::clGradientInactiveCaption;
        else if (row == m_hover)
            back = VclColor::clInactiveCaptionText;
        p.fillRect(r, VclColor::toQColor(back));
    }
    const bool big = row->QQBigIcon();
    // These offsets centre the head vertically: (54 - 40) / 2 = 7 and (28 - 20) / 2 = 4.
    const int hx = big ? 7 : 4;
    const QImage head = row->ShownHead();
    if (!head.isNull())
        p.drawImage(r.left() + hx, r.top() + hx, head);
    const QFontMetrics fm = p.fontMetrics();
    const QString name = row->NameText();
    p.setPen(VclColor::toQColor(row->FontColor));
    const int nameX = big ? 54 : 28;
    const int nameY = r.top() + (big ? 5 : 8);
    // drawText takes the baseline here, so the ascent is added to the top of the line.
    p.drawText(nameX, nameY + fm.ascent(), name);
    const int rightEdge = r.right() - 20;
    // A big row has its mood on a second line. In a small row it follows the name after 5 pixels
    // and is dropped when the name already reaches the right edge.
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
        // The badge is centred on rightEdge, the line where the mood text is cut off.
        p.drawImage(rightEdge - badge.width() / 2, by, badge);
    }
}

void TZkQQGroup::mousePressEvent(QMouseEvent *e)
{
    TZkQQUser *r = RowAt(e->position().toPoint());
    // A state of -1 marks a row that cannot be selected; otherwise a left press switches between 0
    // and 1.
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
    // Moves within one row repaint nothing; crossing into another repaints just the row left and
    // the row entered.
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
    // Set before popup(), which returns at once; the menu's handlers run later and read the row
    // from here. eraseRowAt clears it if the row goes away meanwhile.
    PopupRow = r;
    UserMenu->popup(e->globalPos());
}
