/*
 * Implements one contact row: its stored values, the texts derived from them, and its head picture
 * in full, small and painted form. Setters store the value and mostly end in Repaint, which passes
 * the change to the owning group if there is one. Changes of UID, presence and unread number are
 * also reported to the group separately, so that it can follow them. Less common values live in an
 * Extra block, with a further rare part, allocated on first write; readers test for it and fall
 * back to defaults.
 */
#include "zkqqgroup.h"

#include "clock.h"
#include "headcache.h"
#include "nonglifunc.h"
#include "zkgdiplus.h"
#include "zkpubfun.h"

namespace {

// Heads are shared by many rows (the default head above all): their painted forms are made once
// per picture and kind, never per row, and never change the picture itself.
QImage shownHeadOf(const QImage &head, bool offline)
{
    static QHash<QPair<qint64, bool>, QImage> cache;
    // The picture's identity and the offline flag together form the key, so one head can have both
    // an online and an offline form cached.
    const QPair<qint64, bool> k(head.cacheKey(), offline);
    const auto it = cache.constFind(k);
    if (it != cache.constEnd())
        return *it;
    // Dropping everything bounds the memory: the cache reaches at most 4097 entries, and the next
    // miss empties it.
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
    // The aspect ratio is ignored, so a 40x20 head is squeezed to 20x20.
    const QImage out = head.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cache.insert(head.cacheKey(), out);
    return out;
}
} // namespace

// ---- TZkQQUser ----

TZkQQUser::TZkQQUser(TZkQQGroup *Group, bool ShowPresence) : IsQQZMB(ShowPresence), m_group(Group)
{
    // A row that shows presence starts as offline until SetDownLine(false). The field is set
    // directly, so the group gets no notice during construction.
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
    // The new UID is already stored when the group is told; the old one is passed along because
    // the row no longer knows it.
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
    // Without an Extra block the name is empty already, so clearing it needs no allocation.
    if (V.isEmpty() && !m_x)
        return;
    x().rare().BZName = V;
    Repaint();
}

QString TZkQQUser::NameText() const
{
    // BZName wins over the row's own name. Otherwise ShowLLHM adds the number, as in "Tom(123)".
    if (!BZName().isEmpty())
        return BZName();
    return ShowLLHM ? QStringLiteral("%1(%2)").arg(m_anc).arg(m_uid) : m_anc;
}

void TZkQQUser::SetMood(const QString &V)
{
    m_mood = V;
    // A newly set mood ends an override; the override text stays stored but its flag is off.
    if (m_x && m_x->R)
        m_x->R->MoodOverridden = false;
    Repaint();
}

void TZkQQUser::SetOverrideMood(const QString &V)
{
    x().rare().OverrideMood = V;
    m_x->rare().MoodOverridden = true;
    Repaint();
}

void TZkQQUser::SetDownLine(bool V)
{
    // Unchanged values stop here, so the group hears of real presence changes only.
    if (V == m_downLine)
        return;
    m_downLine = V;
    if (m_group)
        m_group->RowOnlineChanged(this, !V);
    Repaint();
}

QImage TZkQQUser::MainHead() const
{
    // A head set on the row comes first, then the lazy one from HeadCache, then the shared
    // default. The flag, not the image, decides, so even a null picture can be the row's own.
    if (m_x && m_x->OwnHead)
        return m_x->Head;
    return m_lazyKind >= 0 ? HeadCache::Head(m_lazyKind, m_lazySize, m_uid) : DefaultRowHead();
}

void TZkQQUser::SetLazyHead(int Kind, int Size)
{
    m_lazyKind = qint8(Kind);
    m_lazySize = quint8(Size);
    Repaint();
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
    // The clamp keeps the value within quint16: 70000 is stored as 65535, and the delta is taken
    // from the clamped number.
    V = qBound(0, V, 65535);
    const int delta = V - m_addNum;
    // The row's handler runs before the new number is stored and also for a delta of 0. The group
    // is told after storing, and just for a real change.
    if (rare() && rare()->NumChange)
        rare()->NumChange(delta);
    m_addNum = quint16(V);
    if (m_group && delta)
        m_group->RowUnreadChanged(delta);
    Repaint();
}

void TZkQQUser::SetIsDelete(bool V)
{
    m_isDelete = V;
    // Resetting the number through the setter sends the group a negative delta, so a deleted row's
    // unread messages leave its count.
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
    m_x->HasCSDate = true;
    Repaint();
}

int TZkQQUser::Age() const
{
    // A row without a birthday shows no age rather than the current year.
    const int cs = CSDate();
    // The date is a yyyymmdd number: 19900512 / 10000 gives 1990. Month and day are not
    // considered, so the age steps up on 1 January.
    return cs > 0 ? Clock::now().date().year() - cs / 10000 : 0;
}

QString TZkQQUser::ZodiacText() const
{
    if (!m_x || !m_x->HasCSDate)
        return QString();
    int lunarYear = 0;
    const int cs = CSDate();
    const QDate d = IntToDate(cs);
    if (cs > 0 && d.isValid()) {
        int lm = 0, ld = 0;
        // The animal follows the lunar year, which for a date in January can still be the previous
        // one; the star sign uses the solar date.
        SolarToLunar(d.year(), d.month(), d.day(), lunarYear, lm, ld);
    }
    return QStringLiteral("属%1 %2").arg(ZodiacAnimal(lunarYear), StarSign(cs));
}

void TZkQQUser::SetXB(const QString &V)
{
    // Any text other than the two compared here is stored as 2.
    x().Sex = V == QStringLiteral("无") ? 0 : V == QStringLiteral("男") ? 1 : 2;
    Repaint();
}

QString TZkQQUser::XB() const
{
    const quint8 sex = m_x ? m_x->Sex : 0;
    return sex == 0 ? QStringLiteral("无") : sex == 1 ? QStringLiteral("男") : QStringLiteral("女");
}

void TZkQQUser::SetSZD(const QString &V)
{
    x().SZD = V;
    Repaint();
}

void TZkQQUser::SetFSTime(const QString &V)
{
    x().rare().FSTime = V;
    Repaint();
}

void TZkQQUser::SetNCHint(const QString &V)
{
    x().rare().NCHint = V;
}

TRowEvent TZkQQUser::OnDBClick() const
{
    // The row's own handler has priority over the group's. With neither, an empty handler comes
    // back, so callers test it before the call.
    if (rare() && rare()->OnDBClick)
        return rare()->OnDBClick;
    return m_group ? m_group->UserOpenTalk : TRowEvent();
}

void TZkQQUser::SetOnDBClick(const TRowEvent &V)
{
    x().rare().OnDBClick = V;
}

TRowEvent TZkQQUser::OnOpenSpace() const
{
    if (rare() && rare()->OnOpenSpace)
        return rare()->OnOpenSpace;
    return m_group ? m_group->OnOpenSpace : TRowEvent();
}

void TZkQQUser::SetOnOpenSpace(const TRowEvent &V)
{
    x().rare().OnOpenSpace = V;
}

void TZkQQUser::SetNumChange(const TNumChange &V)
{
    x().rare().NumChange = V;
}

QString TZkQQUser::SexAgeText() const
{
    if (CSDate() <= 0)
        return XB();
    // The age is padded to three places, so 7 is preceded by two spaces. The %s of asprintf
    // expects UTF-8.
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
