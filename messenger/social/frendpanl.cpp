/*
 * Shows one person as a card and passes that person's data on when the button is clicked. The
 * setters keep each value in a member and update the matching label, and the click handler sends
 * those members to AddFrendClick. SetPIndex places the card through CardRect, and resizeEvent then
 * fits the labels and button to the new size. Both ways of setting a head end in showHead.
 */
#include "frendpanl.h"

#include "localdb.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

QRect CardRect(const QSize &Parent, int PTop, int PLeft, int PCums, int PRows, int PIndex)
{
    const int gap = TFrendPanl::CardGap;
    const int cols = std::max(1, PCums), rows = std::max(1, PRows);
    // Gaps surround the cards on all sides, hence cols + 1 of them. A 312 x 209 parent with 3 x 2
    // cards and no offsets gives cards of 100 x 100, and index 4 (row 1, column 1) lies at (106,
    // 106).
    const int w = (Parent.width() - PLeft - (cols + 1) * gap) / cols;
    const int h = (Parent.height() - PTop - (rows + 1) * gap) / rows;
    const int top = (PIndex / cols) * (gap + h) + PTop + gap;
    const int left = (PIndex % cols) * (gap + w) + PLeft + gap;
    return QRect(left, top, w, h);
}

TFrendPanl::TFrendPanl(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(false); // the parent's colour shows through
    Image1 = new QLabel(this);
    Image1->setGeometry(5, 5, 60, 60);
    LabelNC = new QLabel(this);
    LabelNC->move(70, 5);
    LabelXB = new QLabel(this);
    LabelXB->move(70, 28);
    LabelDZ = new QLabel(this);
    LabelDZ->move(70, 51);
    LabelDZ->setWordWrap(true);
    for (QLabel *l : {LabelNC, LabelXB, LabelDZ})
        l->setTextFormat(Qt::PlainText);
    Button1 = new QPushButton(QStringLiteral("添加关注"), this);
    Button1->setFlat(true);
    Button1->resize(100, 25);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(10);
    Button1->setFont(f);
    Button1->setStyleSheet(QStringLiteral("color: blue"));
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (AddFrendClick)
            AddFrendClick(this, m_id, m_nc, m_xb, m_dz, m_head);
    });
    // Needs Image1, so it comes after the labels are made.
    SetDefaultHead();
}

void TFrendPanl::SetID(int V)
{
    m_id = V;
    showName();
}

void TFrendPanl::SetNC(const QString &V)
{
    m_nc = V;
    showName();
}

void TFrendPanl::showName()
{
    // ID and name may be set in either order, as both setters come here. Without a name the bare
    // number is shown.
    const QString t = m_nc.isEmpty() ? QString::number(m_id) : QStringLiteral("(%1)%2").arg(m_id).arg(m_nc);
    LabelNC->setText(t);
    LabelNC->setToolTip(t);
}

void TFrendPanl::SetXB(const QString &V)
{
    m_xb = V;
    LabelXB->setText(V);
}

void TFrendPanl::SetDZ(const QString &V)
{
    m_dz = V;
    LabelDZ->setText(V);
}

void TFrendPanl::SetPIndex(int V)
{
    m_index = V;
    // Uses the grid values as they are now, so set PTop, PLeft, PCums and PRows first, and call
    // this again after the parent changes size.
    if (parentWidget())
        setGeometry(CardRect(parentWidget()->size(), PTop, PLeft, PCums, PRows, V));
}

void TFrendPanl::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    Button1->move((width() - Button1->width()) / 2, height() - 5 - Button1->height());
    // The lower limit of 0 matters on cards narrower than 75, where the width would turn negative.
    LabelNC->resize(std::max(0, width() - 5 - LabelNC->x()), 20);
    LabelXB->resize(std::max(0, width() - 5 - LabelXB->x()), 20);
    LabelDZ->resize(std::max(0, width() - 5 - LabelDZ->x()), 40);
}

void TFrendPanl::showHead(const QImage &Picture)
{
    // At the card's size first: the corners of a smaller picture would take most of it.
    QImage img = Picture.isNull() ? Picture
                                  : Picture.scaled(60, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(QImage::Format_ARGB32);
    // The corner pixels go, so the square head looks rounded on the card's colour.
    if (img.width() > 0 && img.height() > 0)
        for (const QPoint &p : {QPoint(0, 0), QPoint(img.width() - 1, 0), QPoint(0, img.height() - 1),
                                QPoint(img.width() - 1, img.height() - 1)})
            img.setPixelColor(p, Qt::transparent);
    // Keeps the scaled head with its cleared corners, which is also what AddFrendClick receives,
    // not the original picture.
    m_head = img;
    QPixmap canvas(60, 60);
    // A new pixmap has undefined content, and a null head draws nothing over it.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage(QRect(0, 0, 60, 60), img);
    painter.end();
    Image1->setPixmap(canvas);
}

bool TFrendPanl::SetHeadFromStream(const QByteArray &Bytes)
{
    QImage img;
    // Unreadable bytes also replace a head set earlier with the default one.
    if (Bytes.isEmpty() || !img.loadFromData(Bytes)) {
        SetDefaultHead();
        return false;
    }
    showHead(img);
    return true;
}

void TFrendPanl::SetDefaultHead()
{
    showHead(TLocalDb::DefaultHead(false, 60));
}
