#pragma once
// Menu rows with a small picture beside the text: the remembered accounts and the presence menu
// of the login, and the menus that list people with their heads. A row measures and paints itself:
// a picture column, an optional fixed height, a blue gradient when selected, grey when disabled.
#include <QImage>
#include <QWidgetAction>

class QMenu;
class QPainter;

class TMenuItem : public QWidgetAction
{
    Q_OBJECT
public:
    explicit TMenuItem(QObject *Owner);
    int ListHeight = 0; // 0 keeps the menu's own row height
    QString ID;
    QString MC;
    QImage GPBitmap;
    int IconWidth = 20;
    // A picture of the messenger's own (myskin.h) used while GPBitmap is empty.
    void SetIcon(const QString &ResourceName, const QString &ResourceType = QStringLiteral("PNG"));
    // Caption "ID(MC)", or MC alone without an ID.
    void SetIDMC(const QString &AID, const QString &AMC);
    QString Caption() const { return text(); }
    QString ShortCutText() const;
    QSize Measure(const QFont &Font) const;
    void Draw(QPainter &P, const QRect &R, bool Selected) const;
    // The picture as drawn: corners cleared, grey while disabled; the item's own picture stays.
    QImage DrawnPicture() const;
    // The row the menu shows for this item (once the menu made it).
    QWidget *RowWidget() const { return createdWidgets().value(0); }

protected:
    QWidget *createWidget(QWidget *parent) override;

private:
    QString m_resource;
};

// Every top-level item of the menu gets that row height and picture width.
void SetMenuLook(QMenu *Menu, int ListHeight, int IconWidth);
