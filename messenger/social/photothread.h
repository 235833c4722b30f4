#pragma once
// What the album photo viewers compute without a widget: the SQL texts of a photo's comment
// thread and its paging key, the line a delete takes, the like's text and when scrolling asks for
// the next page.
#include <QList>
#include <QString>

class TMyXML;

namespace PhotoThread {

constexpr int FirstPageRows = 28;
constexpr int NextPageRows = 7;
// How close to the end (pixels) the next page is asked for.
constexpr int LoadMargin = 90;

struct TLine {
    qint64 ID = 0;
    qint64 PID = 0; // the thread: the ID of its first line
    int XH = 0;     // place in the thread, from 1
    qint64 UID = 0;
    qint64 XCID = 0;
    QString UMC;
    QString PLText;
    bool OpensThread() const { return ID == PID; }
};

// Newest thread first, lines of a thread by XH.
QString FirstPageSql(qint64 PhotoID);
// The rest of the thread of the last line shown, then the older threads.
QString NextPageSql(qint64 PhotoID, qint64 LastPID, int LastXH);
QList<TLine> LinesOf(const TMyXML &Doc);

// A thread's first line takes the whole thread; a reply takes only itself, and only the
// writer's own.
QString DeleteLineSql(const TLine &Line, qint64 MyUID);

// A like: a new thread of the nickname, " :" and emoticon 76.
QString LikeText(const QString &NickName);

// The scroll moved down (Pos beyond LastPos) to within LoadMargin of the end of Range, and more
// rows may come.
bool WantsNextPage(int Pos, int LastPos, int Range, int ClientHeight, bool NoMore);

} // namespace PhotoThread
