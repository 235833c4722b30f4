#pragma once
// Small red count badge for the top right corner of a tile.
#include <QLabel>

class TNumImage : public QLabel
{
    Q_OBJECT
public:
    explicit TNumImage(QWidget *parent = nullptr);
    quint32 Count = 0;
    // 0 hides the badge; up to 99 shows the number, more shows "99".
    void SetCount(quint32 N);
    // The badge picture for N (empty for 0).
    static QImage BadgeImage(quint32 N, int height = 14);
    // Keeps the badge at the parent's top right corner.
    void placeTopRight();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};
