#pragma once
// Read-only view of one saved goods bill, hosted on a tab sheet of its host form: the sales
// frame (TXSDKJFrame) and the purchase frame (TJHDKJFrame).
#include <QWidget>

class QLabel;
class QPushButton;
class TQorExGrid;
class TQorLabeledEdit;
class TXPDYPub;

class TDocViewFrame : public QWidget
{
    Q_OBJECT
public:
    TDocViewFrame(bool Sales, QWidget *Owner);

    QLabel *Label7 = nullptr;
    QLabel *LabelDJID = nullptr;
    QPushButton *ButtonReturn = nullptr; // the host binds its click
    TQorLabeledEdit *QorLabeledWLDWF = nullptr, *QorLabeledYWYF = nullptr, *QorLabeledDJRQF = nullptr,
                    *QorLabeledSHR = nullptr, *QorLabeledZYF = nullptr, *QorLabeledSSJEF = nullptr,
                    *QorLabeledYSYFF = nullptr, *QorLabeledZDZKF = nullptr, *QorLabeledJSZHF = nullptr,
                    *QorLabeledYHLTF = nullptr;
    QPushButton *bsSkinSpeedButton11 = nullptr, *bsSkinSpeedButton12 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;

    int PartnerId = 0;
    double LinesTotal = 0;
    bool Reversed = false;
    TXPDYPub *Printer = nullptr;

    void LoadDocument(const QString &Number);
    void LoadLines(const QString &Number);
    void PreparePrint();

private:
    void print(bool Preview);
    void selectCell(int ACol, int ARow);
    const bool m_sales;
};

class TXSDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TXSDKJFrame(QWidget *Owner) : TDocViewFrame(true, Owner) {}
};

class TJHDKJFrame : public TDocViewFrame
{
    Q_OBJECT
public:
    explicit TJHDKJFrame(QWidget *Owner) : TDocViewFrame(false, Owner) {}
};
