#pragma once
// The conversation windows, for now only what the main window and the message centre call:
// incoming messages shown as plain text, the peer's name and presence. Sending comes later.
#include "myunit.h"
#include "talkwindow.h"

class QLabel;
class QTextBrowser;

class TTalkBaseForm : public TMyForm, public TTalkWindow
{
    Q_OBJECT
public:
    explicit TTalkBaseForm(QWidget *parent = nullptr);
    QLabel *LabelName;
    QLabel *LabelSub;
    QTextBrowser *MessageView;
    void ShowIncomingMessage(int FYID, const QString &MSG, const QString &FYXM, const QString &FYSJ) override;
    void SetGroupName(const QString &Name) override;
    void SetGroupKindText(const QString &Text) override;

protected:
    void showEvent(QShowEvent *e) override;
};

class TTalkForm : public TTalkBaseForm
{
    Q_OBJECT
public:
    explicit TTalkForm(QWidget *parent = nullptr);
    bool PeerOnline = false;
    int Shakes = 0;
    void SetPeerName(const QString &Name) override;
    void SetPeerOnline(bool Online) override;
    void SetPeerSignature(const QString &Text) override;
    void ShakeWindow() override;

protected:
    void showEvent(QShowEvent *e) override;
};

class TTalkQunForm : public TTalkBaseForm
{
    Q_OBJECT
public:
    explicit TTalkQunForm(QWidget *parent = nullptr);
};

class TTalkZiQunForm : public TTalkBaseForm
{
    Q_OBJECT
public:
    explicit TTalkZiQunForm(QWidget *parent = nullptr);
};

// Registers the makers the core opens conversation windows with.
void RegisterConversationForms();
