/*
 * Leads the user through three stacked pages: the question, the log and the end page. The
 * constructor builds them and routes the remover's lines into the log; the texts that name the
 * product are filled in when the window is shown. The removal is a plain call from the button's
 * click, and only its success leads, through a timer, to the end page. The flag set there decides
 * whether closing also deletes the uninstaller.
 */
#include "uninstallunit.h"

#include "clock.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QString folderOf(const QString &File)
{
    // The result has no trailing slash: "C:/App/un.exe" gives "C:/App".
    return QFileInfo(File).absolutePath();
}
} // namespace

// The two defaults are independent: with only SelfPath given, the folder is still that of the
// running program, not that of SelfPath.
TUnInstallForm::TUnInstallForm(const QString &AppDir, const QString &SelfPath, QWidget *Parent)
    : QWidget(Parent), Remover(AppDir.isEmpty() ? folderOf(QCoreApplication::applicationFilePath()) : AppDir,
                               SelfPath.isEmpty() ? QCoreApplication::applicationFilePath() : SelfPath)
{
    setObjectName(QStringLiteral("UnInstallForm"));
    setFixedSize(547, 333);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto *v = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    v->addWidget(Label1);
    RzPageControl1 = new QStackedWidget(this);
    TabSheet1 = new QWidget(RzPageControl1);
    Label2 = new QLabel(TabSheet1);
    Label2->setWordWrap(true);
    (new QVBoxLayout(TabSheet1))->addWidget(Label2);
    TabSheet2 = new QWidget(RzPageControl1);
    Memo1 = new QPlainTextEdit(TabSheet2);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    (new QVBoxLayout(TabSheet2))->addWidget(Memo1);
    TabSheet3 = new QWidget(RzPageControl1);
    Label3 = new QLabel(QStringLiteral("完成卸载"), TabSheet3);
    (new QVBoxLayout(TabSheet3))->addWidget(Label3);
    for (QWidget *p : {TabSheet1, TabSheet2, TabSheet3})
        RzPageControl1->addWidget(p);
    v->addWidget(RzPageControl1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("卸载"), this);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    // Memo1 has to exist before Run is called, since each reported line is appended to it.
    Remover.OnLine = [this](const QString &Line) { Memo1->appendPlainText(Line); };
    connect(BitBtn1, &QPushButton::clicked, this, &TUnInstallForm::Uninstall);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    RzPageControl1->setCurrentIndex(0);
}

// Runs at every show, not just the first; the texts are simply set again from the product name.
void TUnInstallForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    const QString product = Remover.ProductName();
    setWindowTitle(QStringLiteral("卸载 - ") + product);
    Label1->setText(QStringLiteral("欢迎使用 %1 的卸载程序。").arg(product));
    const QString question = QStringLiteral("本程序将您安装的 %1 从您的电脑中移除，").arg(product) +
                             QStringLiteral("\r\r") + QStringLiteral("移除后，若仍需要，可重新下载安装程序进行安装。") +
                             QStringLiteral("\r\r") + QStringLiteral("你确定要移除所安装的程序吗？");
    // The question's breaks are carriage returns; a label breaks lines at line feeds.
    Label2->setText(QString(question).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void TUnInstallForm::Uninstall()
{
    RzPageControl1->setCurrentWidget(TabSheet2);
    // Both buttons go off before events are processed below, so a second click waiting in the
    // queue cannot start another removal.
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    Memo1->clear();
    // Run is called directly and holds up this handler, so the page switch gets its chance to be
    // painted here.
    QCoreApplication::processEvents();
    if (!Remover.Run()) {
        // the removal stops here, but the window can still be closed; nothing more is deleted
        Memo1->appendPlainText(QStringLiteral("删除注册表失败:") + Remover.FailedKey);
        // The first button stays disabled, so the removal cannot be retried from this window, and
        // Finished stays false.
        BitBtn2->setText(QStringLiteral("关闭"));
        BitBtn2->setEnabled(true);
        return;
    }
    QCoreApplication::processEvents();
    SeamTimer::singleShot(2000, this, [this] { finishedPage(); });
}

void TUnInstallForm::finishedPage()
{
    RzPageControl1->setCurrentWidget(TabSheet3);
    BitBtn1->hide();
    BitBtn2->setEnabled(true);
    BitBtn2->setText(QStringLiteral("关闭"));
    // Set nowhere else: closing earlier, even during the timer's delay, leaves the log and the
    // program in place.
    Finished = true;
}

void TUnInstallForm::closeEvent(QCloseEvent *Event)
{
    if (Finished)
        Remover.DeleteSelf();
    Event->accept();
}
