#pragma once
// The 24 x 24 busy animation shown over the main page area while a long step runs.
#include <QWidget>

class SeamTimer;

class TWaitForm : public QWidget
{
    Q_OBJECT
public:
    explicit TWaitForm(QWidget *parent = nullptr);

    // The area to centre on (the main window's page control); the screen when unset.
    QWidget *PageArea = nullptr;
    void ShowBusy();
    bool Animating() const;
    int Frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    SeamTimer *m_timer;
    int m_frame = 0;
};
