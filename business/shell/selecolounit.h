#pragma once
// "更换皮肤": the palette of the main window's top-bar colour, stored per staff member.
#include <QDialog>

class TSeleColoForm : public QDialog
{
    Q_OBJECT
public:
    // The eighteen panel colours in reading order (32-bit colour values; the first is the
    // system's menu highlight, hint "默认").
    static const int Colours[18];
    explicit TSeleColoForm(QWidget *parent = nullptr);
    int ChosenColour = 0;
    void ChooseColour(int Index);
};

// Shows the palette; on OK keeps the colour in the data module and stores it on the shop server
// (a failed update is not reported). True with the colour when one was chosen.
bool PickSkinColour(QWidget *parent, int &Colour);
