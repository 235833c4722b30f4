/*
 * Connects the core's hooks to the social windows, so the core can open them without knowing their
 * classes. RegisterSocialForms assigns a function to each hook it uses and has to run before the
 * core calls them. The group wizard, the contact search and the skin chooser are kept and shown
 * again, while the avatar editor and the friend request window are created anew on each call.
 */
#include "socialforms.h"

#include "addfrendform.h"
#include "agreeform.h"
#include "clouddiskform.h"
#include "dongtaiframe.h"
#include "editdongtaiform.h"
#include "feedlist.h"
#include "gerenxcform.h"
#include "jietouxiangform.h"
#include "makequnform.h"
#include "maxpicform.h"
#include "mygerenzlform.h"
#include "myspaceform.h"
#include "qunspaceform.h"
#include "setaddfrendform.h"
#include "setpfform.h"
#include "socialhooks.h"
#include "socialrecords.h"
#include "talkwindow.h"
#include "zkmainunit.h"
#include "zkweb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {
// As a QPointer this becomes null when the window is deleted, and the tests in the hooks below
// then create another.
QPointer<TMakeQunForm> &makeQun()
{
    static QPointer<TMakeQunForm> f;
    return f;
}
QPointer<TAddFrendForm> &addFrend()
{
    static QPointer<TAddFrendForm> f;
    return f;
}
} // namespace

TMakeQunForm *MakeQunForm()
{
    return makeQun();
}

TAddFrendForm *AddFrendForm()
{
    return addFrend();
}

void RegisterSocialForms()
{
    RegisterCloudDisk();
    OpenPhotoViewerProc() = OpenAlbumPhoto;
    PostFrameMaker() = [](QWidget *Owner) -> QWidget * { return new TDongTaiFrame(Owner); };
    LoadFeedPageProc() = LoadFeedPage;
    ComposePostProc() = ShowComposeWindow;
    MarkContactDeletedProc() = MarkContactDeleted;
    ShowGroupAnswerProc() = [](const TGroupAnswerView &v) { ShowGroupAnswer(v); };
    OpenGroupSpaceProc() = [](qint64 id, const QString &name, const QString &sign, const QString &role) {
        OpenGroupSpace(id, name, sign, role);
    };
    // The caller receives the form unshown and without a parent, with account and kind already
    // set.
    AvatarEditorMaker() = [](qint64 AID, quint8 ALX) -> TMyForm * {
        auto *f = new TJIETouXiangForm;
        f->AID = AID;
        f->ALX = ALX;
        return f;
    };
    // The tests keep a window that one of the show hooks has already made.
    CreateSocialWindowsProc() = [] {
        if (!makeQun())
            makeQun() = new TMakeQunForm;
        if (!addFrend())
            addFrend() = new TAddFrendForm;
        SetPFForm();
        CreateAlbumViewers();
    };
    // Creates the wizard itself when needed, so it does not depend on CreateSocialWindowsProc
    // having run.
    ShowMakeQunProc() = [] {
        if (!makeQun())
            makeQun() = new TMakeQunForm;
        makeQun()->show();
        makeQun()->raise();
    };
    ShowContactSearchProc() = [](int AID) {
        if (!addFrend())
            addFrend() = new TAddFrendForm;
        addFrend()->AID = AID;
        addFrend()->show();
        addFrend()->raise();
    };
    ShowSkinChooserProc() = [] {
        TSetPFForm *f = SetPFForm();
        f->SetCaption(QStringLiteral("设置皮肤"));
        f->show();
        f->raise();
    };
    StartupSkinProc() = StartupSkin;
    OpenAlbumProc() = [](qint64 UID, const QString &Name, const QString &Signature, const QImage &Head) {
        OpenPersonalAlbum(UID, Name, Signature, Head);
    };
    OpenPersonalSpaceProc() = [](qint64 UID, const QString &Name, const QString &Signature) {
        OpenPersonalSpace(UID, Name, Signature);
    };
    OpenSpaceProc() = [](int UID, const QString &Name) {
        // This hook carries no signature, so the BZ field of the user is looked up and passed in
        // its place.
        OpenPersonalSpace(UID, Name, GetFieldOf(0, QStringLiteral("BZ"), UID));
    };
    OpenProfileProc() = [](qint64 UID, const QString &Name, const QString &Signature) {
        TProfileHeader h;
        h.Name = Name;
        // The name Ann with UID 1001 gives "Ann(1001)".
        h.NameLine = QStringLiteral("%1(%2)").arg(Name).arg(UID);
        h.Signature = Signature;
        OpenProfileForm(UID, h);
    };
    ShowAddFriendProc() = [](const TFriendRequestView &v) {
        auto *d = new TSetAddFrendForm;
        // Nothing keeps a pointer to this window, so it has to free itself on closing.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->RequestGroup = v.FYSJ;
        d->RequestText = v.Msg;
        // ApplyRequest comes after the group and text it is meant to work on have been set.
        d->ApplyRequest();
        d->TargetID = v.UID;
        d->LabelXB->setText(v.SexAge);
        d->LabelNC->setText(v.Name);
        d->LabelDZ->setText(v.Place);
        d->ComboBox1->addItems(v.Groups);
        if (d->ComboBox1->count() > 0)
            d->ComboBox1->setCurrentIndex(0);
        d->SetHead(v.Head);
        // The callback is copied because v is a reference and may be gone when the user confirms;
        // show returns at once and does not wait for the answer.
        const auto ok = v.OnOK;
        d->OnOK = [ok](TSetAddFrendForm *f) {
            if (ok)
                ok(TSetAddFrendForm::InputText(f->LabeledEdit2), f->ComboBox1->currentText(), f->RequestText);
        };
        d->show();
    };
}
