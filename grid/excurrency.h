#pragma once
// Money look of the grids (ledger digits in cells, footers and the digit header) and the edit with
// an embedded button and a ledger-style money mode.
#include "gridformat.h"

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <functional>

class QPainter;
class QToolButton;
class SeamTimer;

class TMoneyStyle
{
public:
    TMoneyStyle();
    bool ShowHeader = false;
    QFont CurrencyFont;
    QColor CurrencyFontColor = Qt::black;
    QString CurrencySymbol;
    QColor CompartColor = QColor(192, 192, 192);
    QColor KilobitColor = QColor(0, 128, 0);
    QColor RadixColor = QColor(255, 0, 0);
    QColor HeaderColor = Qt::white;
    bool ShowMinus = true;
    bool ShowZero = false;
    QColor MinusColor = Qt::red;
    Qt::Alignment Layout = Qt::AlignVCenter;
    QFont HeadFont;
    bool DrawCurrency = true;
    std::function<void()> OnChange;

    int Digits() const { return m_digits; }
    void SetDigits(int d); // 1 to 4; other values are ignored
    void SetCurrencyFont(const QFont &f);
    void SetHeadFont(const QFont &f);
    int CHNWidth() const { return m_chnWidth; }
    int CHNHeight() const { return m_chnHeight; }
    int ENGWidth() const { return m_engWidth; }
    int ENGHeight() const { return m_engHeight; }
    void Changed();
    void Assign(const TMoneyStyle &src);

    void DrawHeader(QPainter &p, const QRect &r) const;
    void DrawValue(QPainter &p, const QString &text, bool highlighted, const QRect &r, const QColor &highlightText,
                   const QColor &background) const;
    // The place names for the current decimals.
    QString PlaceNames() const;

private:
    void metrics();
    int m_digits = 2;
    int m_chnWidth = 12, m_chnHeight = 12, m_engWidth = 7, m_engHeight = 12;
};

// Shared drawing of ledger digit cells: separator lines every cellWidth from the right.
namespace MoneyPaint {
QColor lineColor(int index, int decimals, const QColor &radix, const QColor &kilo, const QColor &compart);
}

enum TEditGlyph { egDETAIL, egDOWN, egSEARCH };

// An edit with a small button at its right end and a ledger-style money mode.
class TCustomExEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TCustomExEdit(QWidget *parent = nullptr);
    ~TCustomExEdit() override;

    QToolButton *Button() const { return m_button; }
    void SetButtonVisible(bool on);
    bool ButtonVisible() const { return m_buttonVisible; }
    void SetGlyphMode(TEditGlyph g);
    TEditGlyph GlyphMode() const { return m_glyph; }
    std::function<void()> OnButtonClick;

    bool DrawCurrency() const { return m_money; }
    void SetDrawCurrency(bool on);
    MoneyEntry &Money() { return m_entry; }
    QString CurrencySymbol;
    QColor BorderColor = Qt::black, SpliterColor = QColor(192, 192, 192), KiloBitColor = QColor(128, 128, 128),
           DecimalColor = Qt::red, CursorColor = Qt::black;
    QColor FocusColor = QColor(0xE6, 0xF2, 0xFF);
    int CellWidth() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    // The whole value is selected (shown on entering a cell): the next key replaces it.
    bool MoneySelected() const;
    // Money keys; true when consumed.
    bool MoneyKey(QKeyEvent *e);
    bool MoneyKeyCode(int key);
    bool MoneyChar(QChar ch);
    void MoneyMousePress(const QPoint &pos);
    void placeButton();
    SeamTimer *m_caretTimer = nullptr;
    bool m_caretOn = false;
    bool m_keepFocusColor = false;

private:
    QToolButton *m_button = nullptr;
    bool m_buttonVisible = false;
    TEditGlyph m_glyph = egDETAIL;
    bool m_money = false;
    MoneyEntry m_entry;
    QPalette m_savedPalette;
};

// Check box of ctCheck cells and of the editor in check-box mode: 14 pixels across, centred.
void drawGridCheckBox(QPainter &p, const QRect &cell, bool checked, bool greyed);
inline bool isCheckedText(const QString &t)
{
    return t == QLatin1String("True") || t == QLatin1String("T") || t == QLatin1String("1");
}
