#pragma once
// The text of a chat message as stored on the web service (ChatBody), its encoder and decoder,
// the users' send styles and the template pages of the conversation views.
#include "zkwebhelpers.h"

#include <QString>
#include <QStringList>
#include <functional>

// The emoticon folder (ends with "/"); copied from the picker after login.
extern QString FacialDir;
extern TTowStrings SendStyleCache;
extern QStringList MyStyleParts;
extern QString MySendStyle;
extern QString MyInputStyle;
extern QString ChatPageUrl, InputPageUrl, HistoryPageUrl, DeleteIconUrl;

// The style of every user who stored none.
extern const QString DefaultSendStyle;
// The picture-upload identifier agreed with the service (13 digits).
extern const QString PicUploadMainID;

enum TChatViewKind { cvkView = 0, cvkInput = 1 };

int TrailingNumber(const QString &Text, int Default);
QString ImgSrcToPath(const QString &Src);
QString FileUrlOf(const QString &Path);

// Uploads local pictures in order; fills one service number per picture or says why it failed.
using TPicUploader = std::function<bool(const QStringList &Paths, QStringList &Numbers, QString &Error)>;
// The service's PostMsgPic upload through the gateway (cookies of the web session).
bool PostMsgPics(const QStringList &Paths, QStringList &Numbers, QString &Error);
// The same for the message SendID (a repeat finds the pictures stored the first time); Answered
// false when no answer came (no connection, none in time): worth trying again.
bool PostMsgPics(const QStringList &Paths, QStringList &Numbers, QString &Error, bool &Answered, const QString &SendID);

struct TChatEncoded {
    bool Ok = false;
    QString Body;
    QString Error;
};
// ChatBody of an editor HTML. Only "<IMG SRC=" elements are pictures; typed text is text. A picture
// that cannot be read or uploaded fails the whole send (not Ok) instead of posting placeholders.
// Runs on a send thread: it never shows a box.
TChatEncoded ChatTextEncode(
    const QString &Html,
    const TPicUploader &Upload = [](const QStringList &P, QStringList &N, QString &E) { return PostMsgPics(P, N, E); });
// Displayable HTML of a ChatBody; only emoticon tokens 0-99 become pictures, and "%0:s" is filled
// only where it addresses a picture of the service.
QString ChatTextDecode(const QString &Body);

// The declarations of a style, split at ";" and line ends outside quotes, leading blanks skipped.
QStringList SplitStyle(const QString &Style);
QString StyleCss(int Kind);
// A peer's style kept to the font-bar declarations, each value stripped of anything that could
// leave the attribute.
QString SafePeerStyle(const QString &Style);
QString GetSendStyle(const QString &UserId);
QString GetSendStyleOf(qint64 UserId);
void LoadMySendStyle();
bool SaveMySendStyle();

// The message-view page, written only when missing.
void ChatPageHtml();
void WriteSendStylePage();
// The after-login order: own style, page URLs, message page, input page.
void SetupChatPages(const QString &PickerFacialDir);
