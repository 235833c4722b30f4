#pragma once
// The page navigator of the albums, the group files and the skin chooser: up to ten page
// buttons with previous- and next-block buttons. A page button hands its page (from 0) to
// SpeedPhotoEvent once CanRunReadEvent is set.
#include <QWidget>
#include <functional>

class QToolButton;

class TAnyPageFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TAnyPageFrame(QWidget *parent = nullptr);

    QToolButton *SpeedPhotoLast;
    QToolButton *SpeedPhoto[10];
    QToolButton *SpeedPhotoNext;
    std::function<void(qint64 PageHM)> SpeedPhotoEvent;
    bool CanRunReadEvent = false;
    qint64 Block = 0;

    qint64 PageCount() const { return m_pageCount; }
    int PageLen() const { return m_pageLen; }
    qint64 NowPage() const { return m_nowPage; }
    // A new count shows the first block with its first page marked, but loads nothing: the
    // caller's NowPage loads page 0 once.
    void SetPageCount(qint64 V);
    void SetPageLen(int V);
    // Presses the button of page V in the block shown (its page loads).
    void SetNowPage(qint64 V);
    void Relayout();
    void ShowBlock(qint64 B);
    // The page of a button (its Tag).
    qint64 PageOf(int Index) const;
    // The visible page buttons' captions, for tests and the benchmark.
    QStringList Captions() const;

    void SpeedPhotoClick(int Index);
    void SpeedPhotoNextClick();
    void SpeedPhotoLastClick();

private:
    void press(int Index, bool Load);
    qint64 m_pageCount = -1;
    int m_pageLen = 10;
    qint64 m_nowPage = 0;
};
