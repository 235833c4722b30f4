/*
 * Asks the service for a file's MD5, then fetches the file into memory and writes it to disk only
 * when its digest matches. RequestFileMd5 supplies the digest that DownloadCheckedFile compares
 * with; a caller has to tell the all-zero answer apart with IsMissingFileMd5. TJDTForm shows the
 * transfer and follows it only between Start and Stop.
 */
#include "updatedownload.h"

#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "qornode.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

QString RequestFileMd5(const QString &FileName)
{
    TQORNode node;
    node.AddValue(QStringLiteral("FN"), FileName);
    THttpClient c;
    const THttpResult r = c.Post(WebBase + QStringLiteral("SQLFOrm.aspx?LX=7"), AddCrcPrefix(Gbk::encode(node.Text)));
    TCrcDec dec;
    CheckCrcPrefix(r.Body, dec);
    // DownloadCheckedFile refuses an empty digest, so neither failure can lead to a written file.
    if (!r.Ok || dec.Flag != 0)
        return {};
    return QString::fromLatin1(dec.Text).trimmed();
}

bool IsMissingFileMd5(const QString &Md5)
{
    return Md5 == QString(32, QLatin1Char('0'));
}

bool DownloadCheckedFile(const QString &Url, const QString &File, const QString &Md5, TJDTForm *Progress)
{
    THttpClient c;
    c.TimeoutMs = 300000;
    if (Progress)
        c.OnProgress = [Progress](qint64 done, qint64 total) {
            // Stop clears Active: later reports leave the gauge alone, while the transfer itself
            // goes on.
            if (!Progress->Active)
                return;
            // A range of 0 to 0 would turn the bar into a busy indicator, so an unknown size keeps
            // the old range.
            if (total > 0)
                Progress->SetMax(total);
            Progress->SetProgress(done);
        };
    const THttpResult r = c.Get(Url);
    // A transfer cut short, or one whose digest differs, leaves whatever was there before: only a
    // whole reply with the announced digest is written.
    if (!r.Ok || Md5.isEmpty() || MD5Hex(r.Body).compare(Md5.trimmed(), Qt::CaseInsensitive) != 0)
        return false;
    QSaveFile out(File);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(r.Body) != r.Body.size()) {
        out.cancelWriting();
        return false;
    }
    // A failed commit removes its temporary file: no partial file is left.
    return out.commit();
}

std::function<void(const QString &)> &OpenWebPage()
{
    static std::function<void(const QString &)> open = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    return open;
}

TJDTForm::TJDTForm(QWidget *parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    resize(362, 78);
    setStyleSheet(QStringLiteral("background:#7FE07F"));
    auto *v = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("请稍候，系统正在升级…"), this);
    Label1->setAlignment(Qt::AlignCenter);
    Gauge1 = new QProgressBar(this);
    v->addWidget(Label1);
    v->addWidget(Gauge1);
}

void TJDTForm::Start(const QString &Text)
{
    Label1->setText(Text);
    Gauge1->setValue(0);
    Active = true;
    show();
    // Lets the window paint before the caller goes on to a transfer that may block.
    QCoreApplication::processEvents();
}

void TJDTForm::SetMax(qint64 N)
{
    // QProgressBar counts in int: 3000000000 bytes are capped at 2147483647.
    Gauge1->setRange(0, int(std::min<qint64>(N, INT_MAX)));
}

void TJDTForm::SetProgress(qint64 N)
{
    Gauge1->setValue(int(std::min<qint64>(N, INT_MAX)));
}

void TJDTForm::Stop()
{
    Active = false;
    close();
}
