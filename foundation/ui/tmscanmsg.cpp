#include "tmscanmsg.h"

#include "clock.h"
#include "httpcomm.h"
#include "qorjcunit.h"

#include <QApplication>

namespace {
quint32 tickNow()
{
    return quint32(Clock::tickMs()); // modulo 2^32, like the system tick count
}

struct SymbolVk {
    int qtKey;
    quint16 vk;
};
// US layout: the unshifted and shifted characters of each key.
constexpr SymbolVk kSymbols[] = {
    {Qt::Key_Semicolon, 0xBA},  {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},        {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},       {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},     {Qt::Key_Greater, 0xBE},    {Qt::Key_Slash, 0xBF},        {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},  {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},   {Qt::Key_Exclam, '1'},        {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},       {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},   {Qt::Key_Asterisk, '8'},    {Qt::Key_ParenLeft, '9'},     {Qt::Key_ParenRight, '0'},
    {Qt::Key_Space, 32},        {Qt::Key_Return, 13},       {Qt::Key_Enter, 13},          {Qt::Key_Insert, 45},
    {Qt::Key_Help, 47},         {Qt::Key_Select, 41},       {Qt::Key_Printer, 42},        {Qt::Key_Execute, 43},
    {Qt::Key_Print, 44},
};

QChar oemChar(quint16 vk)
{
    switch (vk) {
    case 0xBA:
        return u';';
    case 0xBB:
        return u'=';
    case 0xBC:
        return u',';
    case 0xBD:
        return u'-';
    case 0xBE:
        return u'.';
    case 0xBF:
        return u'/';
    case 0xC0:
        return u'`';
    case 0xDB:
        return u'[';
    case 0xDC:
        return u'\\';
    case 0xDD:
        return u']';
    case 0xDE:
        return u'\'';
    default:
        return QChar();
    }
}
} // namespace

quint16 VkFromKeyEvent(const QKeyEvent *ev)
{
    const int k = ev->key();
    if (ev->modifiers() & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return quint16(0x60 + (k - Qt::Key_0));
        switch (k) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            break;
        }
    }
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return quint16(k);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return quint16(0x70 + (k - Qt::Key_F1));
    for (const auto &s : kSymbols)
        if (s.qtKey == k)
            return s.vk;
    return 0;
}

bool IsScanQualifyingKey(quint16 vk)
{
    return vk == 13 || vk == 32 || (vk >= 41 && vk <= 45) || (vk >= 47 && vk <= 228) || (vk >= 230 && vk <= 255);
}

QChar ScanCharOfVk(quint16 vk)
{
    // Keypad and punctuation keys give the character they type, not their key number.
    if (vk >= 0x60 && vk <= 0x69)
        return QChar(u'0' + (vk - 0x60));
    switch (vk) {
    case 0x6A:
        return u'*';
    case 0x6B:
        return u'+';
    case 0x6D:
        return u'-';
    case 0x6E:
        return u'.';
    case 0x6F:
        return u'/';
    default:
        break;
    }
    const QChar oem = oemChar(vk);
    return oem.isNull() ? QChar(vk & 0xFF) : oem;
}

QString TrimControl(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QWidget *ControlFromHandle(QWidget *Handle)
{
    return Handle;
}

QWidget *OwningForm(QWidget *Control)
{
    for (QWidget *w = Control; w; w = w->parentWidget())
        if (qobject_cast<TQORJCForm *>(w) || w->isWindow())
            return w;
    return nullptr;
}

bool FocusInsideControl(QWidget *Control)
{
    if (!Control)
        return false;
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w == Control)
            return true;
    return false;
}

TTMScanMsg::TTMScanMsg(QObject *owner) : QObject(owner)
{
    LastKeyTime = tickNow();
    FirstKeyTime = LastKeyTime;
    KeyTimer = new SeamTimer(this);
    KeyTimer->setInterval(int(CheckJGTime + CheckJGTime / 2));
    connect(KeyTimer, &SeamTimer::timeout, this, &TTMScanMsg::FlushScanBuffer);
}

TTMScanMsg::~TTMScanMsg() = default;

bool TTMScanMsg::Busy() const
{
    // A look-up waiting on the server (a typed code's, after Tab) runs on in a nested event loop:
    // a key typed meanwhile must not land before what the look-up fills in.
    return ReplayDepth > 0 || HttpWaitDepth() > 0;
}

int TTMScanMsg::bufferedCount() const
{
    std::lock_guard lock(BufferLock);
    return codeKeyCount();
}

bool TTMScanMsg::hasHeldKeys() const
{
    std::lock_guard lock(BufferLock);
    return !KeyBuffer.empty();
}

int TTMScanMsg::codeKeyCount() const
{
    return codeKeyCount(KeyBuffer.size());
}

int TTMScanMsg::codeKeyCount(size_t Keys) const
{
    int n = 0;
    for (size_t i = 0; i < Keys && i < KeyBuffer.size(); ++i)
        n += KeyBuffer[i]->InCode ? 1 : 0;
    return n;
}

size_t TTMScanMsg::burstLength() const
{
    // A scanner closes its code with Enter: what came after that Enter was typed after the scan.
    for (size_t i = 1; i < KeyBuffer.size(); ++i)
        if (KeyBuffer[i]->Key == 13)
            return i + 1;
    return KeyBuffer.size();
}

void TTMScanMsg::appendKey(QWidget *Handle, quint16 Key, Qt::KeyboardModifiers Shift, const QKeyEvent *typed,
                           quint32 now, bool inCode)
{
    auto rec = std::make_unique<TScanKeyRec>();
    rec->Shifted = (Shift & ~Qt::KeypadModifier) == Qt::ShiftModifier ? 1 : 0;
    rec->Key = Key;
    rec->Time = now;
    rec->InCode = inCode;
    if (typed) {
        rec->QtKey = typed->key();
        rec->Modifiers = typed->modifiers();
        rec->Text = typed->text();
    } else {
        rec->Modifiers = Shift;
        if (Key == 13) {
            rec->QtKey = Qt::Key_Return;
            rec->Text = QStringLiteral("\r");
        } else {
            rec->QtKey = Key;
            const QChar c = ScanCharOfVk(Key);
            rec->Text = QString(rec->Shifted ? c.toUpper() : c.toLower());
        }
    }
    // A key that came while an earlier one was still being handled (a lookup waiting on the server)
    // goes where the focus is once that handling is done, as the clerk expects, not into the cell the
    // busy handling had left open.
    rec->Target = Busy() ? nullptr : Handle;
    if (inCode)
        FocusHandle = Handle;
    KeyBuffer.push_back(std::move(rec));
}

bool TTMScanMsg::AcceptScanKey(QWidget *Handle, quint16 Key, Qt::KeyboardModifiers Shift, const QKeyEvent *typed)
{
    KeyTimer->stop();
    const quint32 now = tickNow();
    {
        std::lock_guard lock(BufferLock);
        const quint32 T = CheckJGTime;
        if (KeyBuffer.empty()) {
            FirstKeyTime = now;
            appendKey(Handle, Key, Shift, typed, now, true);
        } else if (Busy()) {
            appendKey(Handle, Key, Shift, typed, now, Key != 13);
        } else if (now - LastKeyTime < T) {
            appendKey(Handle, Key, Shift, typed, now, Key != 13);
            if (Key == 13 && isScannerBurst()) {
                // The scanner's Enter closes the code: it is handled now, so that what the clerk
                // types next, however soon, comes after it as it would typed a while later.
                endBurst();
                LastKeyTime = now;
                return true;
            }
        } else {
            // A pause no scanner makes: the keys held so far were typed. They go out now, before
            // this key, where they were typed; holding them longer only lets the focus move away.
            // This key is queued before they go: their handling may wait on the server, and a key
            // typed during that wait comes behind this one, not before it.
            endBurst([&] {
                FirstKeyTime = now;
                appendKey(Handle, Key, Shift, typed, now, true);
                LastKeyTime = now;
            });
            KeyTimer->start();
            return true;
        }
    }
    LastKeyTime = now;
    KeyTimer->start();
    return true;
}

bool TTMScanMsg::isScannerBurst() const
{
    const size_t keys = burstLength();
    if (codeKeyCount(keys) <= 6)
        return false;
    // A scanner sends every key close behind the previous one; people do not keep that pace.
    const quint32 T = CheckJGTime;
    for (size_t i = 1; i < keys; ++i)
        if (KeyBuffer[i]->Time - KeyBuffer[i - 1]->Time >= T)
            return false;
    const quint32 span = KeyBuffer[keys - 1]->Time - KeyBuffer.front()->Time;
    return span / quint32(keys - 1) <= T / 2;
}

void TTMScanMsg::endBurst(const std::function<void()> &queueNext)
{
    std::lock_guard lock(BufferLock);
    if (KeyBuffer.empty() || Busy()) {
        // Keys given back earlier, or what the program waits on the server for, are still being
        // handled; these wait behind them.
        if (queueNext)
            queueNext();
        if (!KeyBuffer.empty())
            KeyTimer->start();
        return;
    }
    std::vector<std::unique_ptr<TScanKeyRec>> keys;
    if (isScannerBurst() && (!TakesCodes || TakesCodes(OwningForm(ControlFromHandle(FocusHandle))))) {
        const auto codeEnd = KeyBuffer.begin() + qsizetype(burstLength());
        QString code;
        for (auto it = KeyBuffer.begin(); it != codeEnd; ++it)
            if ((*it)->InCode && code.size() < 255)
                code.append(ScanCharOfVk((*it)->Key));
        QObject *form = OwningForm(ControlFromHandle(FocusHandle));
        keys.assign(std::make_move_iterator(KeyBuffer.begin()), std::make_move_iterator(codeEnd));
        KeyBuffer.erase(KeyBuffer.begin(), codeEnd);
        if (queueNext)
            queueNext();
        // Keys typed after the code (held while the program waited) are given back whole, after
        // it, where the focus is once the code is handled: as they would land typed a while later.
        for (const auto &r : KeyBuffer)
            r->Target = nullptr;
        if (!KeyBuffer.empty()) {
            FirstKeyTime = KeyBuffer.front()->Time;
            KeyTimer->start();
        }
        if (OnTaoMaOutPut)
            OnTaoMaOutPut(form, TrimControl(code));
        return;
    }
    keys.swap(KeyBuffer);
    if (queueNext)
        queueNext();
    ++ReplayDepth;
    for (size_t i = 0; i < keys.size(); ++i) {
        // What the key before set going for later (a typed code's look-up after its Tab) runs
        // first, as it would between keys typed one by one.
        if (i > 0)
            QCoreApplication::sendPostedEvents();
        ReplayKey(*keys[i]);
    }
    --ReplayDepth;
}

void TTMScanMsg::FlushScanBuffer()
{
    KeyTimer->stop();
    const quint32 now = tickNow();
    std::lock_guard lock(BufferLock);
    const int count = codeKeyCount();
    if (count > 6) {
        endBurst();
    } else if (count >= 1) {
        const quint32 T = CheckJGTime;
        if (now - LastKeyTime > T && (now - FirstKeyTime) / quint32(count) > T)
            endBurst();
        else
            KeyTimer->start();
    } else if (!KeyBuffer.empty()) {
        endBurst(); // only keys that waited behind a busy one (a Tab, an arrow)
    }
}

void TTMScanMsg::FlushBeforeClick()
{
    KeyTimer->stop();
    endBurst();
}

void TTMScanMsg::ReplayKey(const TScanKeyRec &rec)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *target = rec.Target ? rec.Target.data() : focus;
    // A control that handed the typing on to a child of its own (a grid opening its cell editor on
    // the first key) gets the rest there.
    if (target && focus && target != focus && target->isAncestorOf(focus))
        target = focus;
    if (!target)
        target = FocusHandle;
    if (!target)
        return;
    QPointer<QWidget> guard(target);
    InterceptKeys = false;
    QKeyEvent press(QEvent::KeyPress, rec.QtKey, rec.Modifiers, rec.Text);
    QCoreApplication::sendEvent(target, &press);
    if (guard) {
        QKeyEvent release(QEvent::KeyRelease, rec.QtKey, rec.Modifiers, rec.Text);
        QCoreApplication::sendEvent(guard, &release);
    }
    // Delivered synchronously: the key is through, so the next one is watched again.
    InterceptKeys = true;
}

bool TTMScanMsg::HostKeyDown(QObject *receiver, QKeyEvent *ev)
{
    auto *w = qobject_cast<QWidget *>(receiver);
    if (!w)
        return false;
    const quint16 vk = VkFromKeyEvent(ev);
    const Qt::KeyboardModifiers mods = ev->modifiers() & ~Qt::KeypadModifier;
    if (!InterceptKeys) {
        // The key being given back passes once.
        InterceptKeys = true;
        return false;
    }
    if (!IsScanQualifyingKey(vk) || (mods & ~Qt::ShiftModifier)) {
        // Tab, arrows or a shortcut never overtake the keys typed before them; a modifier pressed
        // alone (the Shift of a scanned capital) changes nothing.
        const int k = ev->key();
        const bool modifierOnly = k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta ||
                                  k == Qt::Key_AltGr || k == Qt::Key_CapsLock;
        if (modifierOnly)
            return false;
        if (Busy()) {
            std::lock_guard lock(BufferLock);
            appendKey(w, vk, ev->modifiers(), ev, tickNow(), false);
            KeyTimer->start();
            return true;
        }
        if (hasHeldKeys()) {
            KeyTimer->stop();
            endBurst();
            // What the held keys set going runs first; this key then goes where the focus is after
            // them, as it would typed a while later, not to the control that had it before.
            QCoreApplication::sendPostedEvents();
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus != w) {
                InterceptKeys = false;
                QKeyEvent press(ev->type(), ev->key(), ev->modifiers(), ev->text(), ev->isAutoRepeat(), ev->count());
                QCoreApplication::sendEvent(focus, &press);
                InterceptKeys = true;
                return true;
            }
        }
        return false;
    }
    return AcceptScanKey(w, vk, mods, ev);
}

bool TTMScanMsg::eventFilter(QObject *watched, QEvent *event)
{
    // Keys typed just before a click land where they were typed, before the click moves anything.
    // The program's own clicks (into the price after a look-up) come from handling done before
    // those keys: the keys go after them.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        event->spontaneous() && bufferedCount() > 0)
        FlushBeforeClick();
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // Key presses travel up to the parents when ignored; look at the first delivery only.
        QWidget *focus = QApplication::focusWidget();
        auto *w = static_cast<QWidget *>(watched);
        if (w == focus || (!focus && w->isWindow()))
            return HostKeyDown(watched, static_cast<QKeyEvent *>(event));
    }
    return QObject::eventFilter(watched, event);
}
