/*
 * Keeps the registry of numbered form rights and answers whether a user may do something on a
 * form. RegisterRight fills five parallel lists, one entry per number, and the checks find the
 * form by name, take its number and look up the sub-right's position in the comma list. That
 * number picks a byte in the rights blob and the position picks a bit in it. A form must therefore
 * be registered before a per-right check can succeed, while the level can refuse or grant without
 * the registry. The logged-in user's blob sits in globals; another staff member's is fetched for
 * each question.
 */
#include "rights.h"

#include "dialogs.h"
#include "httpcomm.h"

#include <QObject>

TRightRegistry RightRegistry;
int RightsHighestNumber = 0;
// Character n-1 stands for number n, whereas a blob as read keeps number n at byte n because its
// byte 0 is the level.
QString RightsUsedMask = QString(256, QLatin1Char('0'));
QString RightsDuplicateName;
bool RightsRegistryOK = true;
QString RightsKind;
TByte UserRights;

namespace {

QString sysErrorCaption()
{
    return QStringLiteral("系统错误");
}

int registryIndex(const QString &formName)
{
    for (int i = 0; i < RightRegistry.FormNames.size(); ++i)
        if (RightRegistry.FormNames.at(i).compare(formName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Position (from 0) of a sub-right in a comma list, -1 when absent.
int subRightPosition(const QString &list, const QString &subRight)
{
    // Empty items are kept and hold their position, so blanking a name does not shift the bits of
    // those behind it. An empty list still splits into one empty item, which an empty subRight
    // matches at position 0.
    const QStringList items = list.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).trimmed().compare(subRight.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Steps shared by the checks once the level says "per right".
bool grantedByBytes(const TByte &blob, const QString &formName, const QString &subRight)
{
    const int entry = registryIndex(formName);
    if (entry < 0)
        return false;
    const int number = RightRegistry.Numbers.at(entry).toInt();
    // Worked example: XSDForm has number 2 and 查看 is at position 2 of its list. A byte 2 of 0xA0
    // gives "10100000", whose character 2 is "1", so the right is granted. A blob too short for
    // the number gives eight zeros and refuses.
    const QString bits = ByteBitsText(blob, number);
    const int p = subRightPosition(RightRegistry.SubRights.at(entry), subRight);
    return p >= 0 && p <= 7 && bits.at(p) == QLatin1Char('1');
}

} // namespace

void RegisterRight(const QString &formName, const QString &caption, int number, const QString &subRights, int kind)
{
    // The conversion turns -1 into 65535, so negative numbers fall under the first test and are
    // reported as too large.
    const quint16 n = quint16(number);
    if (n > 256) {
        Dialogs::messageBox(formName + QStringLiteral(":权限号大于256!"), sysErrorCaption(), Dialogs::IconError);
        return;
    }
    if (n == 0) {
        Dialogs::messageBox(formName + QStringLiteral(":权限号小于1!"), sysErrorCaption(), Dialogs::IconError);
        return;
    }
    RightsHighestNumber = std::max(RightsHighestNumber, int(n));
    const QString numText = QString::number(n);
    // The first registration of a number stays in force; the later form is not added, and its name
    // replaces any duplicate noted before.
    if (RightRegistry.Numbers.contains(numText)) {
        RightsDuplicateName = formName;
        RightsRegistryOK = false;
        return;
    }
    // The five lists are appended together, since registryIndex finds a place in one and the
    // others are read at that same place.
    RightRegistry.FormNames << formName;
    RightRegistry.Captions << caption;
    RightRegistry.Numbers << numText;
    RightRegistry.Kinds << QString::number(kind);
    RightRegistry.SubRights << subRights;
    RightsUsedMask[n - 1] = QLatin1Char('1');
}

int LowestFreeRightNumber()
{
    // With numbers 1, 2 and 4 registered the mask starts "1101", the first "0" is at index 2 and
    // the result is 3.
    const int p = RightsUsedMask.indexOf(QLatin1Char('0'));
    return p < 0 ? 257 : p + 1;
}

QString RightsDuplicateMessage()
{
    return QStringLiteral("没有使用的最小窗口编号:[%1],窗口[%2]权限分配重复")
        .arg(LowestFreeRightNumber())
        .arg(RightsDuplicateName);
}

void ClearRightRegistry()
{
    // The session's RightsKind and UserRights are left alone; only what registration built is
    // reset.
    RightRegistry = TRightRegistry();
    RightsHighestNumber = 0;
    RightsUsedMask = QString(256, QLatin1Char('0'));
    RightsDuplicateName.clear();
    RightsRegistryOK = true;
}

bool HasRightByName(const QString &formName, const QString &subRight)
{
    // An empty level counts as "0", so before any login data is set each check refuses. Level "2"
    // with the switch off falls through to the bytes like level "1".
    const QChar k = RightsKind.isEmpty() ? QLatin1Char('0') : RightsKind.at(0);
    if (k == QLatin1Char('0'))
        return false;
    if (k == QLatin1Char('2') && AllRightsSwitch)
        return true;
    return grantedByBytes(UserRights, formName, subRight);
}

bool HasRight(const QObject *control, const QString &subRight)
{
    // The object name must equal the registered form name, apart from case; a null control has no
    // right.
    return control && HasRightByName(control->objectName(), subRight);
}

bool RightsBlobGrants(const TByte &blob, const QString &formName, const QString &subRight, bool allSwitch)
{
    if (blob.isEmpty())
        return false;
    // Here the level is the byte's numeric value, not the character "0", "1" or "2" that
    // RightsKind holds.
    const quint8 kind = quint8(blob.at(0));
    if (kind == 0)
        return false;
    if (kind == 2 && allSwitch)
        return true;
    return grantedByBytes(blob, formName, subRight);
}

int UserHasRightByName(const QString &formName, const QString &subRight, int staffId)
{
    TByte blob;
    // A blob that could not be read counts as no right.
    if (!GetBlob(staffId, blob))
        return 0;
    // Level 2 grants here whatever the session's switch says.
    return RightsBlobGrants(blob, formName, subRight, true) ? 1 : 0;
}

int UserHasRight(const QObject *form, const QString &subRight, int staffId)
{
    return form ? UserHasRightByName(form->objectName(), subRight, staffId) : 0;
}

QString ByteToBits(int value, int width)
{
    // Pads but never shortens: 5 with width 8 gives "00000101", and 256 gives nine digits.
    return QString::number(uint(value), 2).rightJustified(width, QLatin1Char('0'));
}

QString ByteBitsText(const TByte &bytes, int index)
{
    if (index < 0 || index >= bytes.size())
        return QStringLiteral("00000000");
    // The cast keeps a byte of 0x80 or more positive; where char is signed it would otherwise
    // become a 32-digit text.
    return ByteToBits(quint8(bytes.at(index)), 8);
}

int BitsToInt(const QString &text)
{
    int v = 0;
    // The reverse of ByteToBits, first character highest: "10100000" gives 160. A character other
    // than "1" counts as 0.
    for (const QChar c : text)
        v = (v << 1) + (c == QLatin1Char('1') ? 1 : 0);
    return v;
}

quint8 SubRightMask(const QString &formName, const QString &subRight)
{
    const int entry = registryIndex(formName);
    if (entry < 0)
        return 0;
    const int p = subRightPosition(RightRegistry.SubRights.at(entry), subRight);
    // Position 0 is 0x80 and position 2 is 0x20, matching the left-to-right reading of
    // ByteBitsText.
    return p >= 0 && p <= 7 ? quint8(0x80 >> p) : 0;
}

QString NoRightTip(const QString &what)
{
    return QStringLiteral("您未获得") + what + QStringLiteral("权限");
}

const TStandardRight StandardRights[] = {
    {1, "MainForm", "高级权限", "红冲,授权,行业版本选择,积分清零,短信群发"},
    {2, "XSDForm", "销售单", "保存,打印,查看,导出"},
    {3, "XSDDForm", "销售订单", "保存,打印,查看,导出"},
    {4, "ZYGLForm", "职员管理", "新增,保存,删除,导出,调职"},
    {5, "WLDWForm", "往来单位", "新增,保存,删除,移动,停用,导出,打印"},
    {6, "HPKCForm", "货品库存", "新增,保存,删除,移动,停用,导出,打印"},
    {7, "JHDForm", "进货单", "保存,打印,查看,导出"},
    {8, "JHTHDForm", "进货退货单", "保存,打印,查看,导出"},
    {9, "XSTHDForm", "销售退货单", "保存,打印,查看,导出"},
    {10, "JHDDForm", "进货订单", "保存,打印,查看,导出"},
    {11, "DBDForm", "调拨单", "保存,打印,查看,导出"},
    {12, "BYDForm", "报溢单", "保存,打印,查看,导出"},
    {13, "BSDForm", "报损单", "保存,打印,查看,导出"},
    {14, "FDGLForm", "分店管理", "新增,保存,删除,停用"},
    {15, "CZDForm", "拆装单", "保存,打印,查看,导出"},
    {16, "SKDForm", "收款单", "保存,打印,查看,导出"},
    {17, "FKDForm", "付款单", "保存,打印,查看,导出"},
    {18, "QTSRDForm", "其它收入单", "保存,打印,查看,导出"},
    {19, "FYDForm", "费用单", "保存,打印,查看,导出"},
    {20, "XJYHForm", "现金银行", "保存,打印,查看,导出"},
    {21, "HPPCForm", "盘存单", "保存,打印,查看,导出"},
    {22, "XSDJForm", "销售定价", "保存,导出,打印"},
    {23, "HYGLForm", "会员管理", "保存,导出,打印,会员等级"},
    {24, "JFDHDForm", "积分兑换单", "保存,打印,查看,导出"},
    {25, "WLKDForm", "物流快递", "保存,打印"},
    {26, "XSBBForm", "销售报表", "查看,打印,导出"},
    {27, "JHBBForm", "进货报表", "查看,打印,导出"},
    {28, "XSTHBBForm", "销售退货报表", "查看,打印,导出"},
    {29, "JHTHBBForm", "进货退货报表", "查看,打印,导出"},
    {30, "SKBBForm", "收款报表", "查看,打印,导出"},
    {31, "JYJLRBBForm", "经营净利润报表", "查看,打印,导出"},
    {32, "FYBBForm", "费用报表", "查看,打印,导出"},
    {33, "FKBBForm", "付款报表", "查看,打印,导出"},
    {34, "QTSRBBForm", "其它收入报表", "查看,打印,导出"},
    {35, "XJYHBBForm", "现金银行报表", "查看,打印,导出"},
    {36, "YSYFBBForm", "应收应付报表", "查看,打印,导出"},
    {37, "KCBBForm", "库存报表", "查看,打印,导出"},
    {38, "SYBBForm", "损溢报表", "查看,打印,导出"},
    {39, "DBBBForm", "调拨报表", "查看,打印,导出,选择分店"},
    {40, "XSMLBBForm", "销售毛利润报表", "查看,打印,导出"},
    {41, "QCBBForm", "期初报表", "保存,查看,打印,导出"},
    {42, "SJGLForm", "数据管理", "备份,恢复,结转"},
    {43, "XTRZForm", "系统日志", "查看,清空"},
    {44, "KCBJCXForm", "报价查询", "成本价,会员价"},
    {45, "HPLSBBForm", "货品流水报表", "查看,打印,导出"},
    {46, "YJBBForm", "预警报表", "查看,打印,导出"},
    {47, "QCLRForm", "期初", "保存,查看,导出,打印"},
    {48, "XLHBBForm", "序列号报表", "查看,打印,导出"},
    {49, "PHZBQBBForm", "批号报表", "查看,打印,导出"},
    {50, "CKXFXMForm", "持卡消费项目", "新增,保存,删除,停用"},
    {51, "CKCZDForm", "持卡充值单", "保存,打印,查看,导出"},
    {52, "CZXFBBForm", "充值消费报表", "查看,打印,导出"},
    {53, "JGBHDForm", "价保单", "保存,打印,查看,导出"},
    {54, "CKXFDForm", "持卡消费单", "保存,打印,查看,导出"},
};
const int StandardRightCount = int(sizeof(StandardRights) / sizeof(StandardRights[0]));

bool RegisterStandardRight(const QString &formName)
{
    for (const TStandardRight &r : StandardRights) {
        if (formName.compare(QLatin1String(r.FormName), Qt::CaseInsensitive) != 0)
            continue;
        // Registers the table's own spelling of the name. A second call for the same form before
        // ClearRightRegistry counts as a duplicate number and clears RightsRegistryOK.
        RegisterRight(QLatin1String(r.FormName), QString::fromUtf8(r.Caption), r.Number,
                      QString::fromUtf8(r.SubRights));
        return true;
    }
    return false;
}
