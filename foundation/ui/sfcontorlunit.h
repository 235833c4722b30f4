#pragma once
// Re-lays registered controls out proportionally when their parent's width changes.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class SeamTimer;

struct TContorlSFDX {
    QPointer<QWidget> Control;
    QPointer<QWidget> LeftLabel;
    QPointer<QWidget> RightLabel;
    quint8 Mode = 0; // 0 right edge scaled, 1 position and width scaled, 2 left scaled, right gap kept
    int OrigLeft = 0;
    int OrigRightGap = 0;
    int OrigWidth = 0;
    int OrigParentWidth = 0;
    int LeftLabelGap = 0;
    int RightLabelGap = 0;

    void Apply() const;
};

class TSuoFangContorl : public QObject
{
    Q_OBJECT
public:
    explicit TSuoFangContorl(QObject *owner = nullptr);
    ~TSuoFangContorl() override;

    // Registers a control with the layout it has now (call once the form's layout is final).
    void AddControl(QWidget *Control, QWidget *LeftLabel, QWidget *RightLabel, quint8 Mode);
    // Re-places every control 2 ms later; requests in between are merged.
    void Relayout();
    void RelayoutTick();
    int EntryCount() const { return int(m_entries.size()); }

private:
    std::vector<std::unique_ptr<TContorlSFDX>> m_entries;
    SeamTimer *m_timer = nullptr;
};
