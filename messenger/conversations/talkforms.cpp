/*
 * Fills the core's hooks with the conversation code, so that the core can create windows by kind
 * without knowing their classes; it has to run before the first window is requested.
 */
#include "talkforms.h"

#include "chatbody.h"
#include "facialunit.h"
#include "filetransfer.h"

void RegisterConversationForms()
{
    FilePeerAddressProc() = &RouteFilePeerAddress;
    FileRefusalProc() = &RouteFileRefusal;
    ChatPagesProc() = [] { SetupChatPages(FacialForm()->FacialDir); };
    TalkFormMaker() = [](quint8 kind) -> TMyForm * {
        switch (kind) {
        case 0:
            return new TTalkForm;
        case 1:
            return new TTalkQunForm;
        case 2:
            return new TTalkZiQunForm;
        default:
            return nullptr;
        }
    };
}
