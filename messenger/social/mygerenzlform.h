#pragma once
// The profile window ("个人资料") of one user: the 24 profile columns of the user's ZkUsers row,
// editable and saved only in the own profile. One window per user id, freed on close.
#include "myunit.h"
#include "profilefields.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QStringList>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class TSeleXZQYForm;
class TTPPanel;

// What the opener copies from its own header into a new profile window.
struct TProfileHeader {
    QImage Avatar;
    QString Name;     // AMC
    QString NameLine; // "name(uid)"
    QString Signature;
    QString SexAge; // the sex-and-age tile
    QColor SexAgeColor;
    QString Zodiac;
    QString StarSign;
    QString City;
};

// A region box: the region text, never typed; its button opens the region picker.
class TRegionBox : public QWidget
{
    Q_OBJECT
public:
    explicit TRegionBox(QWidget *parent = nullptr);
    QLineEdit *Edit;
    QToolButton *Button;
    QString text() const;
    void setText(const QString &V);
    void SetEditable(bool V);
signals:
    void textChanged(const QString &text);
    void pickRequested(TRegionBox *Box);
};

class TMyGeRenZLForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TMyGeRenZLForm(QWidget *parent = nullptr);

    // Header (copied in by the opener).
    TTPPanel *TPPanel1;
    QLabel *LabelNCHM;
    QLabel *LabelFTilte;
    QLabel *Label1XBLL;
    QLabel *LabelSX;
    QLabel *LabelXZ;
    QLabel *LabelCity;
    void SetHeader(const TProfileHeader &Header);

    QScrollArea *ScrollBox1;
    QPlainTextEdit *RichEdit1;  // JinYinXM
    QPlainTextEdit *RichEdit2;  // XinQuAH
    QPlainTextEdit *RichEdit3;  // GeRenSM
    QLineEdit *Edit1;           // NC
    QLineEdit *Edit2;           // XM
    QLineEdit *Edit3;           // EnName
    QComboBox *ComboBox1;       // XB
    QDateEdit *DateTimePicker1; // CSDate
    QLineEdit *EditBirthday;    // CSDate as text, read-only mode
    QLineEdit *Edit4;           // lunar date
    QLineEdit *Edit5;           // zodiac animal
    QLineEdit *Edit6;           // star sign
    QComboBox *ComboBox2;       // XueXing
    QLineEdit *Edit7;           // SuoSuXY
    QLineEdit *Edit8;           // ZhiYie
    QLineEdit *Edit9;           // ZhiWu
    QComboBox *ComboBox3;       // XueLi
    QComboBox *ComboBox4;       // QingGan
    QLineEdit *Edit10;          // XueXiao
    QLineEdit *Edit11;          // DHHM
    QLineEdit *Edit12;          // PHID
    QLineEdit *Edit13;          // GRNetAdress
    QLineEdit *Edit14;          // Email
    QLineEdit *Edit15;          // Company
    QLineEdit *Edit16;          // Adress
    TRegionBox *RegionBox1;     // SuoZaiDi
    TRegionBox *RegionBox2;     // GuXiang
    QLineEdit *Edit19;          // YouBian
    QPushButton *ButtonSave;    // "保存"
    QPushButton *ButtonClose;   // "关闭"

    bool Editable() const { return m_editable; }
    void SetEditable(bool V);
    bool LoadProfile();
    void ShowBirthdayInfo(int Date);
    // The marked columns in the save order; True when nothing was marked or the update ran.
    bool SaveProfile();
    void ClearMarks(int V);
    // 100 after an edit, 0 after a load or save; -1 for an unknown column.
    int ChangeMark(const QString &Column) const;
    // The control's current value as it is saved.
    QString ColumnValue(const QString &Column) const;
    QWidget *ColumnControl(const QString &Column) const;
    void SaveClick();
    void OpenRegionPicker(TRegionBox *Box);
    // The region picker of the window (made at the first use).
    TSeleXZQYForm *RegionPicker() const { return m_picker; }

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct Column {
        QString Name;
        QWidget *Control;
        int Mark = 0;
    };
    void addColumn(const QString &Name, QWidget *Control);
    void changed(QWidget *Control);
    void birthdayChanged();
    void setBirthday(int Date);
    QList<Column> m_columns;
    TSeleXZQYForm *m_picker = nullptr;
    bool m_editable = false;
    bool m_loading = false;
    bool m_shownOnce = false;
};

// Opens the profile of UID (one window per user: an open one is restored and raised and keeps
// its texts); a new window gets Header and is shown.
TMyGeRenZLForm *OpenProfileForm(qint64 UID, const TProfileHeader &Header);
