/*
 * Gathers the whole text message window in one form class: sending, reminder settings and the send
 * log are pages of a single stacked widget, not separate windows. The pages share the members
 * declared here, so a method that works for one page can read the widgets and counters of another.
 * Widgets and most state are public and open to code outside the class, while the page builders,
 * two helpers and one flag are private.
 */
#pragma once
// "短信群发": one text framed by a signature sent to a list of mobile numbers through the central
// service, logged in Send_SMS; drafts, saved numbers and templates in ML_SMS; the reminder
// settings (dxqfreminders.cpp) and the send log with its detail (dxqflog.cpp).
#include "qorjcunit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TQorExGrid;
class TSeleCYDXForm;
class TSeleDateTimeForm;
class TSeleWldwDHForm;
class TSelectZQForm;

class TDXQFForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TDXQFForm(QWidget *parent = nullptr);
    // The values count from 0, so PageSend is 0 and PageDetail is 5, which are the page numbers
    // used in the comments below. A value inserted in the middle shifts all that follow, and
    // ShowPage takes a plain int, so the compiler would not notice.
    enum Page { PageSend, PageAgreement, PagePrices, PageReminders, PageLog, PageDetail };

    QStackedWidget *RzPageControl1;
    // Page 0.
    QPlainTextEdit *MsgMemo1; // text; a line break counts as it stands (CR LF)
    QPlainTextEdit *MsgMemo2; // numbers
    QLabel *LabelHMGS, *LabelZSMsg, *LabelDXYE, *Label7;
    QLineEdit *QorEditQM, *QorLabeledEditDSFS;
    QPushButton *ButtonSchedule;
    QCheckBox *QorCheckBoxSYXY;
    QPushButton *ButtonReminders, *ButtonPrices, *ButtonReport, *ButtonSend, *ButtonTemplates, *ButtonSaveTemplate,
        *ButtonDraft, *ButtonImport, *ButtonContacts, *ButtonClean, *ButtonClear, *ButtonKeepNumbers;
    // Sixteen bits signed: 32767 is the largest value it can hold, so a larger count must be
    // limited before it is stored.
    qint16 Remaining = 0;
    int NumberCount = 0;
    bool Sending = false;

    // Page 3.
    QCheckBox *ReminderBox[11];
    // The five reminder arrays have the same length, with valid indexes 0 to 10; a change to one
    // length has to be made in all five.
    QLineEdit *ReminderTo[11];
    QLineEdit *ReminderTime[11];
    QPushButton *ReminderToButton[11];
    QPushButton *ReminderTimeButton[11];
    QCheckBox *QorCheckBoxFSSR;
    QLineEdit *QorLabeledEditSRTQ;
    QPlainTextEdit *MsgMemo3;
    QPushButton *ButtonSaveReminders, *ButtonRemindersBack;

    // Page 4 and 5.
    QComboBox *MsgComboBox1;
    QDateEdit *QorDatePicker1, *QorDatePicker2;
    QLineEdit *QorLabeledWLDW;
    QPushButton *ButtonFindKeyword, *ButtonQuery, *ButtonExport, *ButtonPreview, *ButtonPrint, *ButtonLogBack;
    TQorExGrid *QorExGrid1;
    int LogFrom = 0, LogTo = 0;
    QString PaperSetting;
    bool DetailOpening = false;
    QLabel *LabelFSSL, *LabelDT;
    QPlainTextEdit *MsgMemoVAL, *MsgMemoHM;
    QLineEdit *DetailQM, *DetailXM, *DetailJE, *DetailDJ, *DetailState;
    QPushButton *ButtonDetailBack;

    TSeleCYDXForm *SeleCYDXForm;
    TSeleWldwDHForm *SeleWldwDHForm;
    TSeleDateTimeForm *SeleDateTimeForm;
    TSelectZQForm *SelectZQForm;

    // The signature sent: the typed one trimmed, or the company short name.
    QString Signature() const;
    bool UpdateLengthCounter();
    void UpdateNumberCount();
    void CleanNumbers();
    QString JoinNumbers() const;
    static int CountNumbers(const QString &Joined);
    QString LoadSmsText(const QString &LX, const QString &XMMC);
    bool SaveSmsText(const QString &LX, const QString &XMMC, const QString &VAL);
    void LoadSmsBalance();
    // ID is a non-const reference, so the caller must pass a variable, which the method can write
    // to. Count and UID are neighbouring integers that convert silently, so swapping them would
    // still compile.
    bool LogSendRequest(const QString &Text, const QString &Numbers, qint64 &ID, int Count, qint64 UID,
                        const QString &XM, const QString &QM);
    void LoadTemplates();
    void SendClick();
    void SaveDraftClick();
    void ClearClick();
    void KeepNumbersClick();
    void TemplatesClick();
    void SaveTemplateClick();
    void ImportClick();
    void ImportNumbers(const QString &Path);
    void ContactsClick();
    void ScheduleClick();
    void ShowPage(int Page);

    void LoadReminders();
    void SaveReminders();
    void RemindersBackClick();
    void PeriodChange();
    void QueryLog();
    void FindKeywordClick();
    void FillLogGrid(const QString &SQL);
    void LogSelectCell(int ACol, int ARow, bool &CanSelect);
    void ExportLog();
    void PrintLog(bool Preview);
    bool PickLogPaper();

protected:
    // Qt calls this at every show, not just the first, so work placed here must bear repeating.
    void showEvent(QShowEvent *e) override;

private:
    QWidget *buildSendPage();
    QWidget *buildAgreementPage();
    QWidget *buildPricesPage();
    QWidget *buildRemindersPage();
    QWidget *buildLogPage();
    QWidget *buildDetailPage();
    void setNumbersText(const QStringList &Lines);
    void prepareLogReport();
    bool m_loadingReminders = false;
};
