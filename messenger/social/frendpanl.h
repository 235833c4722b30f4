#pragma once
// One card of the contact search: head, "(id)name", sex/age, place and "添加关注". PIndex places
// the card in a PCums x PRows grid of its parent.
#include <QFrame>
#include <QImage>
#include <functional>

class QLabel;
class QPushButton;

class TFrendPanl;
using TAddFrendEvent = std::function<void(TFrendPanl *Sender, int ID, const QString &NC, const QString &XB,
                                          const QString &DZ, const QImage &HDPic)>;

class TFrendPanl : public QFrame
{
    Q_OBJECT
public:
    static constexpr int CardGap = 3;
    explicit TFrendPanl(QWidget *parent);

    int ID() const { return m_id; }
    void SetID(int V);
    QString NC() const { return m_nc; }
    void SetNC(const QString &V);
    QString XB() const { return m_xb; }
    void SetXB(const QString &V);
    QString DZ() const { return m_dz; }
    void SetDZ(const QString &V);
    int PTop = 0, PLeft = 0, PCums = 3, PRows = 2;
    int PIndex() const { return m_index; }
    void SetPIndex(int V);
    TAddFrendEvent AddFrendClick;
    QImage HeadMap() const { return m_head; }
    // False (default head shown) when the bytes are no picture.
    bool SetHeadFromStream(const QByteArray &Bytes);
    void SetDefaultHead();

    QLabel *Image1;
    QLabel *LabelNC;
    QLabel *LabelXB;
    QLabel *LabelDZ;
    QPushButton *Button1;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void showName();
    void showHead(const QImage &Picture);
    int m_id = 0;
    int m_index = 0;
    QString m_nc, m_xb, m_dz;
    QImage m_head;
};

// The card's geometry in a parent of that size (PIndex in a PCums x PRows grid).
QRect CardRect(const QSize &Parent, int PTop, int PLeft, int PCums, int PRows, int PIndex);
