#include "central/msgpics.h"

#include "gbk.h"
#include "httpcommon.h"
#include "msgpicid.h"

#include <QHash>
#include <QStringList>
#include <httplib.h>
#include <mutex>

namespace {
struct PicStore {
    std::mutex lock;
    QHash<qint64, QByteArray> pictures;
    qint64 next = 1;
};

PicStore &store()
{
    static PicStore s;
    return s;
}

void reply(httplib::Response &res, int status, const QString &text)
{
    StandinHttp::sendText(res, status, text);
}

// Largest picture kept (the service's own limit is not ours to know; this keeps the stand-in small).
constexpr size_t MaxPictureBytes = 16 * 1024 * 1024;
} // namespace

void MsgPics::upload(qint64 account, const httplib::Request &req, httplib::Response &res)
{
    if (account <= 0)
        return reply(res, 200, QStringLiteral("已经过期"));
    if (QString::fromStdString(req.get_param_value("MainID")) != MsgPicMainID())
        return reply(res, 400, QStringLiteral("错误:MainID不正确"));
    const auto range = req.files.equal_range("file1");
    if (range.first == range.second)
        return reply(res, 400, QStringLiteral("错误:没有图片"));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.content.empty() || it->second.content.size() > MaxPictureBytes)
            return reply(res, 400, QStringLiteral("错误:图片大小不对"));
    QStringList numbers;
    std::lock_guard lock(store().lock);
    for (auto it = range.first; it != range.second; ++it) {
        const qint64 n = store().next++;
        store().pictures.insert(n, QByteArray(it->second.content.data(), qsizetype(it->second.content.size())));
        numbers << QString::number(n);
    }
    reply(res, 200, numbers.join(QLatin1Char(',')));
}

void MsgPics::get(qint64 account, const httplib::Request &req, httplib::Response &res)
{
    if (account <= 0)
        return reply(res, 200, QStringLiteral("已经过期"));
    bool ok = false;
    const qint64 n = QString::fromStdString(req.get_param_value("XH")).toLongLong(&ok);
    QByteArray bytes;
    {
        std::lock_guard lock(store().lock);
        bytes = ok ? store().pictures.value(n) : QByteArray();
    }
    if (bytes.isEmpty())
        return reply(res, 404, QStringLiteral("错误:图片不存在"));
    res.status = 200;
    res.set_content(std::string(bytes.constData(), size_t(bytes.size())), "application/octet-stream");
}
