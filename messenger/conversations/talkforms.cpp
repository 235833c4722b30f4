#include "talkforms.h"

#include "filetransfer.h"

void RegisterConversationForms()
{
    FilePeerAddressProc() = &RouteFilePeerAddress;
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
