/*
 * Declares the tab button, the strip that owns a row of them, and the scroll label used at its
 * right end. The strip drives an external page control through LinkPageControl, which must be set
 * before OpenPage can create anything. Colours and sizes set on the strip are copied into each
 * button when it is created, so later changes reach new buttons only, while the scroll labels
 * follow their setters at once.
 */
#pragma once
// Browser-like strip of tab buttons over a page control: one button per opened page with a
// close button; buttons that do not fit are scrolled out of sight with "<" and ">".
#include "clock.h"
#include "qppanel.h"

#include <QLabel>
#include <QList>
#include <QPair>
#include <functional>

class QTabWidget;
class QToolButton;

using TRzPageControl = QTabWidget;
using TRzTabSheet = QWidget;
// (Sender, PageIndex) -> False vetoes the close.
using TOnPageClose = std::function<bool(QObject *Sende, int PageIndex)>;

enum TQORBorder { borderNone, borderBottom };

class TSYXFPanel : public TqpPanel
{
    Q_OBJECT
    Q_PROPERTY(int GroupIndex MEMBER GroupIndex)
public:
    explicit TSYXFPanel(QWidget *parent = nullptr);

    TQORBorder QORBorder() const { return m_border; }
    void SetQORBorder(TQORBorder b) { m_border = b; }
    TRzTabSheet *TabSheet() const { return m_sheet; }
    void SetTabSheet(TRzTabSheet *s);

    // The way to change Active: it also switches the colours and border, which a direct write to
    // the flag would leave behind.
    void SetActive(bool On);
    void ActivateInGroup();
    void SetHidden();
    void CheckMouseLeave();
    void CloseClick();

    // Buttons with the same parent and the same number exclude each other in ActivateInGroup.
    int GroupIndex = 0;
    TOnPageClose OnPageClose;
    int EnterColor = VclColor::clBtnShadow;
    int LeaveColor = VclColor::clBtnFace;
    int DownColor = VclColor::clWhite;
    int BorderColor = VclColor::cl3DDkShadow; // stored only
    bool HaveBorder = false;                  // stored only
    int UpFontColor = VclColor::clBlack;
    int DownFontColor = VclColor::clWhite;
    bool Active = false;
    QToolButton *CloseButton;
    SeamTimer *HoverTimer;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    TQORBorder m_border = borderBottom;
    // Not freed by the panel; the strip's ClosePage disposes of the sheet when IsFree is set.
    TRzTabSheet *m_sheet = nullptr;
};

class TPageTopButton : public TqpPanel
{
    Q_OBJECT
    Q_PROPERTY(bool IsFree MEMBER IsFree)
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(int DefaultActivePageIndex MEMBER DefaultActivePageIndex)
    Q_PROPERTY(int PageButtonWidth MEMBER PageButtonWidth)
    Q_PROPERTY(int EnterColor READ EnterColor WRITE SetEnterColor)
    Q_PROPERTY(int LeaveColor READ LeaveColor WRITE SetLeaveColor)
    Q_PROPERTY(int MoveButtonTxtColor READ MoveButtonTxtColor WRITE SetMoveButtonTxtColor)
public:
    enum Direction { ScrollLeft, ScrollRight };

    explicit TPageTopButton(QWidget *parent = nullptr);

    // New page: its sheet's page index; a page that has a button: -1 - its list index; without a
    // linked page control: -1.
    int OpenPage(TSYXFPanel *&Button, const QString &Caption, bool TabVisible);
    bool ClosePage(TSYXFPanel *Button);
    void DeactivateAll();
    int FindPage(const QString &Caption) const;
    void TabClicked(TSYXFPanel *Button);
    void ScrollTabs(Direction d);

    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    int EnterColor() const { return m_enterColor; }
    void SetEnterColor(int c);
    int LeaveColor() const { return m_leaveColor; }
    // Just stored for buttons opened later, whereas SetEnterColor also repaints the scroll labels.
    void SetLeaveColor(int c) { m_leaveColor = c; }
    int MoveButtonTxtColor() const { return m_moveTxtColor; }
    void SetMoveButtonTxtColor(int c);

    int FirstVisibleIndex() const;
    int LastVisibleIndex() const;
    // Keeps 45 pixels clear on the right: two 20-pixel scroll labels and a gap of 5.
    int UsableWidth() const { return width() - 45; }
    // No range check: i must lie between 0 and Buttons.size() - 1, so test the -1 of
    // FirstVisibleIndex before passing it on.
    TSYXFPanel *ButtonAt(int i) const { return Buttons.at(i).second; }

    bool IsFree = false;
    // Asked with the button and its current page index; returning false keeps the page open, and
    // an empty handler lets every close through.
    TOnPageClose OnPageClose;
    std::function<void(QObject *)> LButtonClick;
    std::function<void(QObject *)> RButtonClick;
    std::function<void(QObject *)> OnTabButtonClick;
    // Not owned, and checked only for null, so it must be reset if the page control is destroyed
    // before the strip.
    TRzPageControl *LinkPageControl = nullptr;
    // Page chosen when the active button closes and no other button can take over.
    int DefaultActivePageIndex = 0;
    // Fixed width for new buttons in pixels; 0 sizes each to its caption.
    quint16 PageButtonWidth = 0;
    int BorderColor = VclColor::cl3DDkShadow;
    bool HaveBorder = false;
    int DownColor = VclColor::clWhite;
    int UpFontColor = VclColor::clBlack;
    int DownFontColor = VclColor::clWhite;

    // (sheet page index at opening, button) in opening order.
    QList<QPair<QString, TSYXFPanel *>> Buttons;
    class TScrollLabel *LeftScroll;
    class TScrollLabel *RightScroll;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void SetScrollLabel(TScrollLabel *Label, bool On);
    void LayoutButtons();
    bool Fits(TSYXFPanel *b) const;
    void ShowButton(int i);
    void HideButton(int i);
    void RefillStrip();
    void StripResized();
    int indexOfButton(const TSYXFPanel *b) const;

    int m_enterColor = VclColor::clBtnShadow;
    int m_leaveColor = VclColor::clBtnFace;
    int m_moveTxtColor = VclColor::clBlue;
};

// The "<" / ">" labels: background in the hover colour while the mouse is over an enabled label.
class TScrollLabel : public QLabel
{
    Q_OBJECT
public:
    TScrollLabel(const QString &text, QWidget *parent);
    int HoverColor = VclColor::clBtnShadow;
    int TextColor = VclColor::clBlue;
    // Suppresses the hover fill; entering sets it from the enabled state and leaving turns it back
    // on.
    bool Transparent = true;
    // Must be called after writing HoverColor, TextColor or Transparent, since these are plain
    // fields and the palette is rebuilt only here.
    void refreshLook();
signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    bool m_hover = false;
};
