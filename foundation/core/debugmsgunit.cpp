#include "debugmsgunit.h"

#include "clock.h"
#include "gbk.h"
#include "programdir.h"
#include "textfmt.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

TMyLogClass::TMyLogClass(const QString &fileName, QObject *parent) : QObject(parent), m_saveTimer(new SeamTimer(this))
{
    QString base = fileName.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(fileName).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("Quelbo");
    m_fileName = ProgramDir::path(base + QStringLiteral(".log"));
    QFile f(m_fileName);
    if (f.open(QIODevice::ReadOnly)) {
        QString all = Gbk::decode(f.readAll());
        all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_lines = all.split(QLatin1Char('\n'));
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
    }
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(SaveDelayMs);
    connect(m_saveTimer, &SeamTimer::timeout, this, &TMyLogClass::save);
}

TMyLogClass::~TMyLogClass()
{
    // Lines added since the last save are not lost at the end of the run.
    if (m_saveTimer->isActive())
        save();
}

void TMyLogClass::Add(const QString &text)
{
    {
        QMutexLocker lock(&m_lock);
        m_lines.prepend(TextFmt::shortDateTimeText(Clock::now()) + QLatin1Char(' ') + text);
        while (m_lines.size() > MaxLines)
            m_lines.removeLast();
    }
    // The first unsaved line starts the timer; later lines do not push the save back. A line from
    // another thread starts it on the log's own.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this] { startSave(); }, Qt::QueuedConnection);
        return;
    }
    startSave();
}

void TMyLogClass::startSave()
{
    if (!m_saveTimer->isActive())
        m_saveTimer->start();
}

QStringList TMyLogClass::Lines() const
{
    QMutexLocker lock(&m_lock);
    return m_lines;
}

void TMyLogClass::save()
{
    QMutexLocker lock(&m_lock);
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        qWarning("log: cannot write %s", qPrintable(m_fileName));
        return;
    }
    f.write(Gbk::encode(m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    if (!f.commit())
        qWarning("log: cannot write %s", qPrintable(m_fileName));
}

TMyLogClass *GlobalLog()
{
    // Lives for the whole run, owned by the application.
    static TMyLogClass *log = new TMyLogClass(QString(), QCoreApplication::instance());
    return log;
}

void WriteLog(const QString &text)
{
    GlobalLog()->Add(text);
}
