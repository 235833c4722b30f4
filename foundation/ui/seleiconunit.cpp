/*
 * Offers six icons in a frameless tool window and hands the picked row to OnIconSelected together
 * with two values of the caller. ShowFor stores those values before the list appears, and the
 * click returns them unchanged. A pick, Escape and the loss of activation each close the window,
 * but only a pick calls back.
 */
#include "seleiconunit.h"

#include "controlsbresources.h"
#include "popupplace.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

TSeleIconForm::TSeleIconForm(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SeleIconForm"));
    setWindowTitle(QStringLiteral("选择图标"));
    resize(226, 166);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    bsSkinListBox1 = new QListWidget(this);
    bsSkinListBox1->setObjectName(QStringLiteral("bsSkinListBox1"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->addWidget(bsSkinListBox1);
    // Labels and picture names count from 1, rows from 0: row 0 shows icon1, and a click on it
    // reports index 0.
    for (int i = 0; i < 6; ++i)
        bsSkinListBox1->addItem(new QListWidgetItem(QIcon(IconPicture(i)), QStringLiteral("第 %1 个图标").arg(i + 1)));
    connect(bsSkinListBox1, &QListWidget::itemClicked, this, [this] { bsSkinListBox1ListBoxClick(); });
}

QPixmap TSeleIconForm::IconPicture(int index)
{
    return ControlsB::picture(QStringLiteral("icon%1").arg(index + 1));
}

void TSeleIconForm::ShowFor(int a, int b, int CurrentIndex)
{
    A = a;
    B = b;
    PopupPlace::keepOnScreen(this);
    show();
    raise();
    activateWindow();
    // An index outside the list is pulled to its nearest end: -1 selects row 0 and 9 selects row
    // 5.
    bsSkinListBox1->setCurrentRow(qBound(0, CurrentIndex, bsSkinListBox1->count() - 1));
}

void TSeleIconForm::bsSkinListBox1ListBoxClick()
{
    // The callback runs while the list is still open. If it activates another window, changeEvent
    // may have closed the list before the close below.
    if (OnIconSelected)
        OnIconSelected(A, B, bsSkinListBox1->currentRow());
    close();
}

void TSeleIconForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TSeleIconForm::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
}
