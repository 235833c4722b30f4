/*
 * Opens, activates, scrolls and closes pages through a row of tab buttons kept in step with a
 * linked QTabWidget. OpenPage creates a sheet and its button together, and later calls find the
 * page again through the sheet pointer, because page numbers shift when tabs are removed. Buttons
 * holds the tabs in opening order, and a button scrolled out of sight is simply a hidden widget in
 * that list. Every show or hide through ShowButton and HideButton lays the row out anew, which the
 * fitting tests depend on. A close request runs from the button's CloseClick to the strip's
 * ClosePage, where a handler may refuse it.
 */
#include "qorpagecontrol.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolButton>

// ---- TSYXFPanel

TSYXFPanel::TSYXFPanel(QWidget *parent) : TqpPanel(parent)
{
    SetColor(VclColor::clBtnFace);
    CloseButton = new QToolButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setText(QStringLiteral("×"));
    CloseButton->setAutoRaise(true);
    CloseButton->setFixedSize(12, 12);
    CloseButton->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:0;font-size:11px;}"
                                              "QToolButton:hover{background:rgba(0,0,0,40);}"));
    connect(CloseButton, &QToolButton::clicked, this, &TSYXFPanel::CloseClick);
    HoverTimer = new SeamTimer(this);
    HoverTimer->setInterval(300);
    connect(HoverTimer, &SeamTimer::timeout, this, &TSYXFPanel::CheckMouseLeave);
}

void TSYXFPanel::SetTabSheet(TRzTabSheet *s)
{
    // Null is ignored, so a sheet once set can be replaced but not cleared.
    if (s)
        m_sheet = s;
}

void TSYXFPanel::resizeEvent(QResizeEvent *e)
{
    TqpPanel::resizeEvent(e);
    // Three pixels from the right edge and centred in height: a 100 by 22 button puts the 12-pixel
    // cross at 85, 5.
    CloseButton->move(width() - CloseButton->width() - 3, (height() - CloseButton->height()) / 2);
}

void TSYXFPanel::CloseClick()
{
    // The index is a plain 0; the handler set in OpenPage ignores it and ClosePage looks the page
    // up by its sheet.
    if (OnPageClose)
        OnPageClose(this, 0);
}

void TSYXFPanel::enterEvent(QEnterEvent *e)
{
    TqpPanel::enterEvent(e);
    if (Active)
        return;
    SetColor(EnterColor);
    // The timer repeats the cursor check, so the hover colour can end even when no leave event
    // settles it.
    HoverTimer->start();
}

void TSYXFPanel::leaveEvent(QEvent *e)
{
    TqpPanel::leaveEvent(e);
    CheckMouseLeave();
}

void TSYXFPanel::CheckMouseLeave()
{
    // Returns with the timer still running, so a button that is active or under the cursor is
    // looked at again later.
    if (Active || rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    HoverTimer->stop();
    SetColor(LeaveColor);
}

void TSYXFPanel::SetActive(bool On)
{
    if (On) {
        SetColor(DownColor);
        FontColor = DownFontColor;
    } else {
        FontColor = UpFontColor;
        if (Color() != LeaveColor)
            SetColor(LeaveColor);
    }
    // Set after the colours; the hover code reads this flag to leave an active button's colour
    // alone.
    Active = On;
    m_border = On ? borderNone : borderBottom;
    update();
}

void TSYXFPanel::ActivateInGroup()
{
    if (QWidget *p = parentWidget()) {
        // Searches sibling widgets rather than the strip's list, so it also works for a button not
        // yet added to Buttons. Panels with another GroupIndex keep their state.
        for (TSYXFPanel *o : p->findChildren<TSYXFPanel *>(Qt::FindDirectChildrenOnly))
            if (o != this && o->GroupIndex == GroupIndex && o->Active)
                o->SetActive(false);
    }
    SetActive(true);
}

void TSYXFPanel::SetHidden()
{
    hide();
}

// ---- TScrollLabel

TScrollLabel::TScrollLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(12);
    f.setBold(true);
    setFont(f);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    // Starts disabled because nothing is scrolled out of sight yet; SetScrollLabel enables it.
    setEnabled(false);
    refreshLook();
}

void TScrollLabel::refreshLook()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, VclColor::toQColor(TextColor));
    p.setColor(QPalette::Disabled, QPalette::WindowText, VclColor::toQColor(TextColor));
    // Filled only when hovered, enabled and not Transparent. The disabled entries are set as well,
    // so a disabled label keeps its text colour and has no fill.
    const bool filled = m_hover && isEnabled() && !Transparent;
    p.setColor(QPalette::Window, filled ? VclColor::toQColor(HoverColor) : QColor(Qt::transparent));
    p.setColor(QPalette::Disabled, QPalette::Window, QColor(Qt::transparent));
    setPalette(p);
}

void TScrollLabel::enterEvent(QEnterEvent *e)
{
    QLabel::enterEvent(e);
    m_hover = true;
    // Fixed at the moment of entry: a label enabled while the mouse is already over it stays
    // unfilled until the mouse enters again.
    Transparent = !isEnabled();
    refreshLook();
}

void TScrollLabel::leaveEvent(QEvent *e)
{
    QLabel::leaveEvent(e);
    m_hover = false;
    Transparent = true;
    refreshLook();
}

void TScrollLabel::mouseReleaseEvent(QMouseEvent *e)
{
    // The click counts on release, so dragging off the label before letting go cancels it.
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()))
        emit clicked();
}

void TScrollLabel::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        refreshLook();
}

// ---- TPageTopButton

TPageTopButton::TPageTopButton(QWidget *parent) : TqpPanel(parent)
{
    SetIsAlphaBlend(true);
    resize(width(), 22);
    LeftScroll = new TScrollLabel(QStringLiteral("<"), this);
    LeftScroll->setObjectName(QStringLiteral("LeftScroll"));
    RightScroll = new TScrollLabel(QStringLiteral(">"), this);
    RightScroll->setObjectName(QStringLiteral("RightScroll"));
    for (TScrollLabel *l : {LeftScroll, RightScroll}) {
        l->HoverColor = m_enterColor;
        l->TextColor = m_moveTxtColor;
        l->refreshLook();
    }
    connect(LeftScroll, &TScrollLabel::clicked, this, [this] {
        // The strip scrolls before the handler runs, so the handler sees the new set of visible
        // buttons.
        ScrollTabs(ScrollLeft);
        if (LButtonClick)
            LButtonClick(LeftScroll);
    });
    connect(RightScroll, &TScrollLabel::clicked, this, [this] {
        ScrollTabs(ScrollRight);
        if (RButtonClick)
            RButtonClick(RightScroll);
    });
}

int TPageTopButton::ActivePageIndex() const
{
    return LinkPageControl ? LinkPageControl->currentIndex() : -1;
}

void TPageTopButton::SetActivePageIndex(int i)
{
    if (LinkPageControl)
        LinkPageControl->setCurrentIndex(i);
}

void TPageTopButton::SetEnterColor(int c)
{
    m_enterColor = c;
    for (TScrollLabel *l : {LeftScroll, RightScroll}) {
        l->HoverColor = c;
        l->refreshLook();
    }
}

void TPageTopButton::SetMoveButtonTxtColor(int c)
{
    m_moveTxtColor = c;
    for (TScrollLabel *l : {LeftScroll, RightScroll}) {
        l->TextColor = c;
        l->refreshLook();
    }
}

void TPageTopButton::SetScrollLabel(TScrollLabel *Label, bool On)
{
    // Enabling needs no explicit refresh: the label's changeEvent redraws it when the enabled
    // state changes.
    if (On) {
        Label->setEnabled(true);
        return;
    }
    Label->Transparent = true;
    Label->TextColor = VclColor::clBlue;
    Label->setEnabled(false);
    Label->refreshLook();
}

int TPageTopButton::FirstVisibleIndex() const
{
    for (int i = 0; i < Buttons.size(); ++i)
        if (!Buttons.at(i).second->isHidden())
            return i;
    return -1;
}

int TPageTopButton::LastVisibleIndex() const
{
    for (int i = int(Buttons.size()) - 1; i >= 0; --i)
        if (!Buttons.at(i).second->isHidden())
            return i;
    // With all buttons hidden this falls back to the last index, or -1 for an empty list. Callers
    // that need a button really on show must therefore test isHidden as well.
    return int(Buttons.size()) - 1;
}

int TPageTopButton::indexOfButton(const TSYXFPanel *b) const
{
    for (int i = 0; i < Buttons.size(); ++i)
        if (Buttons.at(i).second == b)
            return i;
    return -1;
}

int TPageTopButton::FindPage(const QString &Caption) const
{
    // The caption is a page's identity: the match is exact, and hidden buttons count too.
    for (int i = 0; i < Buttons.size(); ++i)
        if (Buttons.at(i).second->Caption() == Caption)
            return i;
    return -1;
}

// Visible buttons line up from the left in opening order; the scroll labels keep the right end.
void TPageTopButton::LayoutButtons()
{
    int x = 0;
    for (const auto &e : std::as_const(Buttons)) {
        TSYXFPanel *b = e.second;
        // Hidden buttons take no room and keep their old geometry, so their x means nothing until
        // they are shown and laid out.
        if (b->isHidden())
            continue;
        b->setGeometry(x, 0, b->width(), height());
        x += b->width();
    }
    RightScroll->setGeometry(width() - 20, 0, 20, height());
    LeftScroll->setGeometry(width() - 40, 0, 20, height());
}

bool TPageTopButton::Fits(TSYXFPanel *b) const
{
    // Reads the laid-out position, so LayoutButtons must have run since the last change. On a
    // 400-pixel strip the limit is 355: a button at 300 fits when 55 wide, but not at 56.
    return b->x() + b->width() <= UsableWidth();
}

void TPageTopButton::ShowButton(int i)
{
    Buttons.at(i).second->show();
    LayoutButtons();
}

void TPageTopButton::HideButton(int i)
{
    Buttons.at(i).second->SetHidden();
    LayoutButtons();
}

int TPageTopButton::OpenPage(TSYXFPanel *&Button, const QString &Caption, bool TabVisible)
{
    if (!LinkPageControl)
        return -1;
    const int i = FindPage(Caption);
    if (i < 0) {
        auto *sheet = new QWidget;
        sheet->setPalette(QPalette(Qt::white));
        sheet->setAutoFillBackground(true);
        const int page = LinkPageControl->addTab(sheet, Caption);
        LinkPageControl->setTabVisible(page, TabVisible);

        auto *b = new TSYXFPanel(this);
        b->SetTabSheet(sheet);
        b->SetQORBorder(borderBottom);
        b->SetCaption(Caption);
        connect(b, &TqpPanel::clicked, this, [this, b] { TabClicked(b); });
        // A width of 0 means measuring the caption and adding 20 pixels, of which the close button
        // and its margin take 15.
        const int w = PageButtonWidth ? PageButtonWidth : b->fontMetrics().horizontalAdvance(Caption) + 20;
        b->resize(w, height());
        // Goes through the strip's ClosePage, so the strip's own OnPageClose is asked before the
        // page goes.
        b->OnPageClose = [this](QObject *s, int) { return ClosePage(static_cast<TSYXFPanel *>(s)); };
        b->BorderColor = BorderColor;
        b->EnterColor = m_enterColor;
        b->LeaveColor = m_leaveColor;
        b->DownColor = DownColor;
        b->HaveBorder = HaveBorder;
        b->UpFontColor = UpFontColor;
        b->DownFontColor = DownFontColor;
        b->FontColor = UpFontColor;
        b->SetColor(m_leaveColor);
        b->show();
        Button = b;
        b->ActivateInGroup();
        SetActivePageIndex(LinkPageControl->indexOf(sheet));
        // The number is the index at opening and is not updated when other tabs are removed; find
        // the page through the button's TabSheet instead.
        Buttons.append({QString::number(page), b});
        LayoutButtons();
        // Scroll the new button into view; it alone is never hidden.
        while (!Fits(b) && FirstVisibleIndex() >= 0 && ButtonAt(FirstVisibleIndex()) != b) {
            HideButton(FirstVisibleIndex());
            SetScrollLabel(LeftScroll, true);
        }
        return page;
    }
    Button = ButtonAt(i);
    if (Button->isHidden()) {
        if (FirstVisibleIndex() > i) {
            // The count is fixed before the loop, and each step reveals one more button: with 3
            // the first visible and 1 wanted, two steps show 2 and then 1.
            for (int n = FirstVisibleIndex() - i; n > 0; --n)
                ScrollTabs(ScrollLeft);
        } else if (LastVisibleIndex() < i) {
            for (int n = i - LastVisibleIndex(); n > 0; --n)
                ScrollTabs(ScrollRight);
        }
    }
    Button->ActivateInGroup();
    if (Button->TabSheet())
        SetActivePageIndex(LinkPageControl->indexOf(Button->TabSheet()));
    // Negative marks a page that already had a button: list index 0 gives -1 and 2 gives -3.
    // Applying -1 - result gives the index back.
    return -1 - i;
}

void TPageTopButton::ScrollTabs(Direction d)
{
    if (d == ScrollLeft) {
        const int f = FirstVisibleIndex();
        // The step about to run reveals index 0, after which nothing is left to scroll to on this
        // side.
        if (f == 1)
            SetScrollLabel(LeftScroll, false);
        if (f <= 0)
            return;
        ShowButton(f - 1);
        // Hides from the right end until one fits; those before it end further left and so fit
        // too. Stopping at f protects the button just revealed at f - 1.
        for (int i = int(Buttons.size()) - 1; i >= f; --i) {
            TSYXFPanel *b = ButtonAt(i);
            if (b->isHidden())
                continue;
            if (Fits(b))
                break;
            HideButton(i);
            SetScrollLabel(RightScroll, true);
        }
        return;
    }
    const int l = LastVisibleIndex();
    // Same idea on the right: with five buttons and 3 the last visible, this step reveals 4, the
    // final one.
    if (Buttons.size() == l + 2)
        SetScrollLabel(RightScroll, false);
    if (l < Buttons.size() - 1) {
        TSYXFPanel *b = ButtonAt(l + 1);
        ShowButton(l + 1);
        // Drops buttons from the left until the revealed one fits or stands alone, so one wider
        // than the strip still shows.
        while (!Fits(b) && ButtonAt(FirstVisibleIndex()) != b) {
            HideButton(FirstVisibleIndex());
            SetScrollLabel(LeftScroll, true);
        }
    }
}

bool TPageTopButton::ClosePage(TSYXFPanel *Button)
{
    const int page = (LinkPageControl && Button->TabSheet()) ? LinkPageControl->indexOf(Button->TabSheet()) : -1;
    // Asked before anything changes, so a refusal leaves the page and its button as they were. The
    // page index is -1 when no sheet or page control is linked.
    if (OnPageClose && !OnPageClose(Button, page))
        return false;
    const int i = indexOfButton(Button);
    if (i < 0)
        return false;
    HideButton(i);
    const bool wasActive = Button->Active;
    bool neighbour = false;
    if (wasActive) {
        // The right neighbour takes over, or the left one for the last button: of five, closing 2
        // activates 3 and closing 4 activates 3. A sole button gives -1, and the default page is
        // used further down.
        const int n = i + 1 < Buttons.size() ? i + 1 : i - 1;
        if (n >= 0) {
            TSYXFPanel *nb = ButtonAt(n);
            nb->ActivateInGroup();
            if (LinkPageControl && nb->TabSheet())
                LinkPageControl->setCurrentWidget(nb->TabSheet());
            neighbour = true;
        }
    }
    // With IsFree off, the sheet and button stay in their lists, and OpenPage with the same
    // caption finds them again.
    if (IsFree) {
        if (QWidget *sheet = Button->TabSheet()) {
            if (LinkPageControl)
                LinkPageControl->removeTab(LinkPageControl->indexOf(sheet));
            // removeTab only detaches the sheet and does not delete it, so it must be freed here.
            sheet->deleteLater();
        }
        // The close button that brought us here belongs to the button: free it later.
        Buttons.removeAt(i);
        Button->deleteLater();
    }
    RefillStrip();
    // Capped to the pages left: a default of 2 with one page gives 0, and with none gives -1.
    if (wasActive && !neighbour && LinkPageControl)
        LinkPageControl->setCurrentIndex(std::min(DefaultActivePageIndex, LinkPageControl->count() - 1));
    return true;
}

void TPageTopButton::RefillStrip()
{
    const int l = LastVisibleIndex();
    if (l < 0)
        return;
    // After a close that left no button on show, l is the fallback index, so this brings the last
    // button back.
    ShowButton(l);
    int x = ButtonAt(l)->x() + ButtonAt(l)->width();
    for (int i = l + 1; i < Buttons.size(); ++i) {
        TSYXFPanel *b = ButtonAt(i);
        // Leaving early keeps this side's scroll label as it was; it is switched off only once the
        // loop has reached the end.
        if (x + b->width() > UsableWidth())
            return;
        ShowButton(i);
        x += b->width();
    }
    SetScrollLabel(RightScroll, false);
    for (int i = FirstVisibleIndex() - 1; i >= 0; --i) {
        TSYXFPanel *b = ButtonAt(i);
        if (x + b->width() > UsableWidth())
            return;
        ShowButton(i);
        // Buttons added on the left push the row right, so x keeps serving as the row's total
        // width.
        x += b->width();
    }
    SetScrollLabel(LeftScroll, false);
}

void TPageTopButton::resizeEvent(QResizeEvent *e)
{
    TqpPanel::resizeEvent(e);
    // Positions and label places must be renewed first, since StripResized measures the laid-out
    // buttons.
    LayoutButtons();
    StripResized();
}

void TPageTopButton::StripResized()
{
    if (Buttons.isEmpty())
        return;
    auto lastRight = [this] {
        const int l = LastVisibleIndex();
        return l >= 0 && !ButtonAt(l)->isHidden() ? ButtonAt(l)->x() + ButtonAt(l)->width() : 0;
    };
    // Never hide the active button.
    for (int l = LastVisibleIndex(); l >= 0 && !ButtonAt(l)->isHidden() && !Fits(ButtonAt(l)) && !ButtonAt(l)->Active;
         l = LastVisibleIndex())
        HideButton(l);
    // Reached when the active button is last and still does not fit, so room is made on the left.
    // With 100-pixel buttons 0 to 2, 2 active and 200 usable, the loop hides 0 and 2 then ends at
    // 200.
    for (int l = LastVisibleIndex(), f = FirstVisibleIndex();
         f >= 0 && l >= 0 && !Fits(ButtonAt(l)) && !ButtonAt(f)->Active && f != l;
         l = LastVisibleIndex(), f = FirstVisibleIndex())
        HideButton(f);
    // Room left over is filled on the right first and then on the left. The isHidden test guards
    // against the fallback index of LastVisibleIndex.
    for (int l = LastVisibleIndex();
         l + 1 < Buttons.size() && !ButtonAt(l)->isHidden() && lastRight() + ButtonAt(l + 1)->width() <= UsableWidth();
         l = LastVisibleIndex())
        ShowButton(l + 1);
    for (int f = FirstVisibleIndex(); f > 0 && lastRight() + ButtonAt(f - 1)->width() <= UsableWidth();
         f = FirstVisibleIndex())
        ShowButton(f - 1);
}

void TPageTopButton::TabClicked(TSYXFPanel *Button)
{
    if (LinkPageControl && Button->TabSheet())
        LinkPageControl->setCurrentWidget(Button->TabSheet());
    Button->ActivateInGroup();
    if (OnTabButtonClick)
        OnTabButtonClick(Button);
}

void TPageTopButton::DeactivateAll()
{
    // Clears just the highlight; the page control keeps showing its current page.
    for (const auto &e : std::as_const(Buttons))
        if (e.second->Active)
            e.second->SetActive(false);
}
