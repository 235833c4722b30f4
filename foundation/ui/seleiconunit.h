#pragma once
// Small pop-up list from which the member page picks one of six icons for a grid cell.
#include <QWidget>
#include <functional>

class QListWidget;

class TSeleIconForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSeleIconForm(QWidget *parent = nullptr);
    // Keeps the caller's values, shows the list and selects max(CurrentIndex, 0).
    void ShowFor(int A, int B, int CurrentIndex);
    void bsSkinListBox1ListBoxClick();
    // Pictures of the six icons, index 0..5.
    static QPixmap IconPicture(int index);

    int A = 0;
    int B = 0;
    std::function<void(int A, int B, int Index)> OnIconSelected;
    QListWidget *bsSkinListBox1;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;
};
