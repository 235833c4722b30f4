/*
 * Fills an empty shop database and an empty central database with demo data that has to agree
 * across both. Each seeding function first looks for rows in one marker table and leaves a filled
 * database alone. The shop rows go in as one script, after which MasterRules and StockCost rework
 * them, so those steps need the script committed first. The account and staff ids in logins(), the
 * shop's staff rows and the central bindings refer to each other and must be changed together.
 */
#include "demoseed.h"

#include "gbk.h"
#include "idhashcrc.h"
#include "shop/masterrules.h"
#include "shop/stockcost.h"

namespace DemoSeed {

namespace {

// Shared by every entry of logins(); seedCentral stores its MD5 hex, so both follow a change made
// here.
const char kPassword[] = "123456";

// Runs the whole script as one transaction, so a failing statement leaves none of its rows behind.
// The script must not contain a BEGIN of its own, as SQLite doesn't nest them. error may be null.
bool runScript(tsql::Engine &e, const QString &script, QString *error)
{
    e.execNative(QStringLiteral("BEGIN"));
    const tsql::ExecResult r = e.execNative(script);
    e.execNative(r.ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    if (!r.ok && error)
        *error = QStringLiteral("demo seed: ") + r.error;
    return r.ok;
}

// A failed query, for instance on a table that doesn't exist, reads as no rows. The table name is
// pasted into the statement, so pass only literals.
bool hasRows(tsql::Engine &e, const char *table)
{
    const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
    return r.ok && !r.sets.isEmpty() && r.sets.first().rows.value(0).value(0).toLongLong() > 0;
}

// Rights bytes as hex: right n in byte n-1, first sub-right in the top bit.
QString rightsHex(const QList<QPair<int, int>> &grants)
{
    // Always 256 bytes, hence 512 hex digits, and a right must lie within 1..256. A grant of {2,
    // 0xF0} makes the text start with "00f0".
    QByteArray bytes(256, '\0');
    for (const auto &[right, bits] : grants)
        bytes[right - 1] = char(bits);
    return QString::fromLatin1(bytes.toHex());
}

// The rows must stay consistent by hand. Stock per item and store equals the opening movements,
// and CKID 0 holds the sum over stores: item 10 has 3 + 2 = 5 pieces worth 12600 + 8400 = 21000.
// Detail rows add up to their movement's SL: movement 3 has 10 + 10 + 5 = 25 by colour and size,
// movement 5 has 12 + 8 = 20 by batch. Items with SRXLH 1 have serial numbers here, 2 colours and
// sizes, 4 batches. Points in HY_JFInfo repeat HYJF of the two members.
const char kShopScript[] = R"SQL(
INSERT INTO GS_Info(ID,DWMC,LeiBie,SJHM,XM,Phone,Address)
  VALUES(1,'演示商贸有限公司','演示商贸','13800000000','张经理','010-88886666','北京市海淀区演示路1号');
INSERT INTO SysIni(MC,QZ) VALUES('小数位数','2'),('显示会员等级','显示'),('定价积分系数','1');
INSERT INTO ML_CK(ID,PID,IsMJ,JGBM,MC,PY,Phone,Adress,Stop) VALUES
  (1,0,1,'01','总店','ZD','010-88886666','北京市海淀区演示路1号',0),
  (2,0,1,'02','西城分店','XCFD','010-66668888','北京市西城区示范街8号',0);
INSERT INTO RY_ZiYuan(ID,PID,IsMJ,JGBM,XM,PY,XB,Phone,ZW,INQY,OUTQY,GLJB,DefaultCKH,Color) VALUES
  (1,0,1,'0001','系统管理员','XTGLY','男','13800000001','店长',20200101,0,2,1,NULL),
  (2,0,0,'0002','销售部','XSB',NULL,NULL,NULL,0,0,0,0,NULL),
  (3,2,1,'00020001','王小明','WXM','男','13800000003','店员',20210301,0,1,1,14326294),
  (4,2,1,'00020002','李丽','LL','女','13800000004','店员',20220601,0,1,2,NULL),
  (5,2,1,'00020003','赵强','ZQ','男','13800000005','店员',20200101,20231231,0,1,NULL);
INSERT INTO ML_ZCA(ID,PID,IsMJ,JGBM,TM,MC,PY,GG,DW,DJ1,DJ2,DJ3,JHJ,KCXX,KCSX,SRXLH,Stop) VALUES
  (1,0,0,'01',NULL,'手机数码','SJSM',NULL,NULL,0,0,0,0,0,0,0,0),
  (2,0,0,'02',NULL,'服装鞋帽','FZXM',NULL,NULL,0,0,0,0,0,0,0,0),
  (3,0,0,'03',NULL,'食品饮料','SPYL',NULL,NULL,0,0,0,0,0,0,0,0),
  (10,1,1,'0101','6901234567890','华为手机P60','HWSJP60','8G+256G','台',4999,4899,4799,4200,1,20,1,0),
  (11,1,1,'0102','6901234567891','蓝牙耳机','LYEJ','标准版','副',199,189,179,120,5,100,0,0),
  (12,2,1,'0201','6902000000011','纯棉T恤','CMTX','夏款','件',89,85,80,40,10,200,2,0),
  (13,2,1,'0202','6902000000028','运动鞋','YDX','跑步款','双',399,379,359,220,4,60,2,0),
  (14,3,1,'0301','6903000000017','婴儿奶粉','YENF','900g','罐',268,258,248,190,6,80,4,0),
  (15,3,1,'0302','6903000000024','矿泉水','KQS','550ml','瓶',2,2,2,0.8,24,1000,0,0);
INSERT INTO DANJU(ID,DJID,MC,RQA,CKA,ZDR,ZDRID,FX,Enabled,BZ,CreateDT) VALUES
  (1,'QC0001000000001','期初',0,1,'系统管理员',1,1,1,'演示期初库存','2024-01-01 09:00:00'),
  (2,'QC0001000000002','期初',0,2,'系统管理员',1,1,1,'演示期初库存','2024-01-01 09:00:00');
INSERT INTO ZC_SF(ID,DJID,RQ,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,SL,YDJ,DJ,JE,CKJ,FX,FXF,Enabled,ALLQT) VALUES
  (1,'QC0001000000001',0,1,10,'6901234567890','华为手机P60','8G+256G','台',3,4200,4200,12600,4200,1,1,1,NULL),
  (2,'QC0001000000001',0,1,11,'6901234567891','蓝牙耳机','标准版','副',30,120,120,3600,120,1,1,1,NULL),
  (3,'QC0001000000001',0,1,12,'6902000000011','纯棉T恤','夏款','件',25,40,40,1000,40,1,1,1,NULL),
  (4,'QC0001000000001',0,1,13,'6902000000028','运动鞋','跑步款','双',8,220,220,1760,220,1,1,1,NULL),
  (5,'QC0001000000001',0,1,14,'6903000000017','婴儿奶粉','900g','罐',20,190,190,3800,190,1,1,1,NULL),
  (6,'QC0001000000001',0,1,15,'6903000000024','矿泉水','550ml','瓶',240,0.8,0.8,192,0.8,1,1,1,NULL),
  (7,'QC0001000000002',0,2,10,'6901234567890','华为手机P60','8G+256G','台',2,4200,4200,8400,4200,1,1,1,NULL),
  (8,'QC0001000000002',0,2,15,'6903000000024','矿泉水','550ml','瓶',120,0.8,0.8,96,0.8,1,1,1,NULL);
INSERT INTO ZC_SF_XLH(SFID,ML_ID,XLH,FX,SL,Enabled) VALUES
  (1,10,'P60SN00001',1,1,1),(1,10,'P60SN00002',1,1,1),(1,10,'P60SN00003',1,1,1),
  (7,10,'P60SN00004',1,1,1),(7,10,'P60SN00005',1,1,1);
INSERT INTO ZC_SF_YSCM(SFID,ML_ID,YS,CM,FX,SL,Enabled) VALUES
  (3,12,'红色','M',1,10,1),(3,12,'红色','L',1,10,1),(3,12,'白色','M',1,5,1),
  (4,13,'黑色','42',1,4,1),(4,13,'白色','41',1,4,1);
INSERT INTO ZC_SF_PHZBQ(SFID,ML_ID,PH,SCRQ,DQRQ,FX,SL,Enabled) VALUES
  (5,14,'B20240105',20240105,20260105,1,12,1),(5,14,'B20240301',20240301,20260301,1,8,1);
INSERT INTO ML_CKKC(ML_ID,CKID,KC,JE) VALUES
  (10,1,3,12600),(11,1,30,3600),(12,1,25,1000),(13,1,8,1760),(14,1,20,3800),(15,1,240,192),
  (10,2,2,8400),(15,2,120,96),
  (10,0,5,21000),(11,0,30,3600),(12,0,25,1000),(13,0,8,1760),(14,0,20,3800),(15,0,360,288);
INSERT INTO ML_HYDJ(ID,MC,DJFS,TXH,Stop) VALUES(1,'普通会员',0,0,0),(2,'金卡会员',1000,1,0);
INSERT INTO RY_GYS(ID,PID,IsMJ,JGBM,DWMC,XM,PY,Phone,ZJPhone,Address,LX,IsHY,HYKH,HYDJ,HYJF,Stop) VALUES
  (1,0,0,'01','客户',NULL,'KH',NULL,NULL,NULL,1,0,NULL,0,0,0),
  (2,0,0,'02','供应商',NULL,'GYS',NULL,NULL,NULL,2,0,NULL,0,0,0),
  (10,1,1,'0101','晨光超市','陈老板','CGCS','13900000010','010-61234567','北京市朝阳区晨光路3号',1,0,NULL,0,0,0),
  (11,1,1,'0102','张三','张三','ZS','13900000011',NULL,'北京市东城区',1,1,'VIP0001',1,320,0),
  (12,1,1,'0103','李四','李四','LS','13900000012',NULL,'北京市西城区',1,1,'VIP0002',2,1580,0),
  (20,2,1,'0201','深圳数码批发','周经理','SZSMPF','13700000020','0755-81234567','深圳市福田区华强北',2,0,NULL,0,0,0),
  (21,2,1,'0202','广州服装厂','吴厂长','GZFZC','13700000021','020-81234567','广州市白云区',2,0,NULL,0,0,0);
INSERT INTO ML_JSZH(ID,MC,PY) VALUES(1,'现金','XJ'),(2,'建设银行','JSYH'),(3,'工商银行','GSYH');
INSERT INTO ML_XJYHLB(MC,PY,LX) VALUES('销售单收款','XSDSK','XS'),('进货单付款','JHDFK','JH'),
  ('销售退货单付款','XSTHDFK','TH'),('进货退货单收款','JHTHDSK','FH'),('销售订金','XSDJ','XD'),
  ('进货订金','JHDJ','DH'),('积分兑换单收款','JFDHDSK','JF');
INSERT INTO HY_JFInfo(ID,ReJF,FX,BZ) VALUES(11,320,1,'消费积分'),(12,1580,1,'消费积分');
)SQL";

} // namespace

// Separate from kPassword: logins() hands it out beside that one, and neither seeding function
// writes it to a database.
QString serverPassword()
{
    return QStringLiteral("731946");
}

// Accounts 10001, 10002 and 10003 go with staff 1, 3 and 4, the same pairs seedCentral writes into
// BDZTAndZYID and QbZYID. The fourth seeded account, 10009, is bound to no shop and is left out.
QList<Standin::DemoLogin> logins()
{
    return {{10001, QLatin1String(kPassword), 1, serverPassword(), kShopId, QStringLiteral("系统管理员")},
            {10002, QLatin1String(kPassword), 3, serverPassword(), kShopId, QStringLiteral("王小明")},
            {10003, QLatin1String(kPassword), 4, serverPassword(), kShopId, QStringLiteral("李丽")}};
}

bool seedShop(tsql::Engine &shop, QString *error)
{
    // GS_Info is the marker because the script fills it in the same transaction as the rest: if
    // the script fails, the table is empty again and the next call retries.
    if (hasRows(shop, "GS_Info"))
        return true;
    // Only staff 3 and 4 get a rights row. Reading bits from the top, 0xF0 grants sub-rights 1 to
    // 4, 0x84 grants 1 and 6, 0xE0 grants 1 to 3 and 0x40 only 2.
    const QString rights =
        QStringLiteral("INSERT INTO Standin_Rights(ID,QX) VALUES(3,'%1'),(4,'%2');")
            .arg(rightsHex({{2, 0xF0}, {3, 0xF0}, {6, 0x84}, {7, 0xF0}}), rightsHex({{2, 0xE0}, {5, 0x40}}));
    // The rights are appended to the script so that they commit together with the staff they
    // belong to.
    if (!runScript(shop, QString::fromUtf8(kShopScript) + rights, error))
        return false;
    // the seeded trees take the server's own codes
    if (!MasterRules::recode(shop, QStringLiteral("ML_ZCA"), error) ||
        !MasterRules::recode(shop, QStringLiteral("RY_GYS"), error))
        return false;
    // the seeded movements get their sequence, costs and stock rows as posted ones do
    shop.execNative(QStringLiteral("BEGIN"));
    // runScript has already closed its transaction, so settling gets one of its own; when it
    // fails, what it wrote is rolled back and false is returned.
    const bool settled = StockCost::settle(shop, error);
    shop.execNative(settled ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    return settled;
}

// Looks only at ZkUsers to decide whether to seed: a single existing account is enough to skip
// everything, the shop row included.
bool seedCentral(tsql::Engine &central, QString *error)
{
    if (hasRows(central, "ZkUsers"))
        return true;
    // The bare digest is what clients send as proof; CentralServer seals one still kept in the
    // clear once it matches.
    const QString mm = MD5Hex(QByteArray(kPassword));
    // One arg() call fills all four '%1' places. '1=3' binds staff 3 of account set 1 and has to
    // agree with QbZYID in the same row. The shop row names 10001 as MUID, its master user, and
    // uses OR REPLACE because a row for that shop may exist before there are any accounts.
    const QString script =
        QStringLiteral(
            "INSERT INTO ZkUsers(ID,MM,NC,LinkQbID,BDZTAndZYID,QbZYID) VALUES"
            " (10001,'%1','店主',1,'1=1',1),(10002,'%1','王小明',1,'1=3',3),(10003,'%1','李丽',1,'1=4',4),"
            " (10009,'%1','未绑定用户',0,'',0);"
            "INSERT OR REPLACE INTO ZkQbServer(QbID,MUID,ZTName,QbDWMC,QbDWFZR,QbLXDH,QbDWDZ,QbBBMannage,PubIP,Port,"
            "PubPassword) VALUES(1,10001,'演示帐套','演示商贸有限公司','张经理','13800000000,010-88886666',"
            "'北京市海淀区演示路1号','','127.0.0.1',80,'');"
            "INSERT INTO SoftVer(QbBS,Ver) VALUES('QuelboE客户端','0.1');"
            "INSERT INTO SoftVer(QbBS,Ver) VALUES('MiravoClent2.0','1.0');"
            "INSERT INTO Qb_CZXF(QbID,UID,LX,JE,RQ,BZ) VALUES(1,10001,'短信',50,'2024-01-01','演示赠送');"
            "INSERT INTO ZkQbMsg(CKID,Msg,MSGDJ,Link,LX) VALUES(0,'欢迎使用演示店',0,'这是演示商店的通知。','短文');")
            .arg(mm);
    // Users, shop and notices commit together, so the ZkUsers marker can't be left behind by a
    // script that failed halfway.
    return runScript(central, script, error);
}

} // namespace DemoSeed
