// The registry file: roots by exact name, keys opened or created with the keys above them, values
// set, read and deleted, subtrees deleted, case-insensitive key names, bad paths refused.
#include "registryfile.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

using namespace RegistryFile;

// The tests work on a temporary root, so the values they write and delete live only as long as a
// test. The bool results are the contract: true when the change was made, false when there was
// nothing to delete or the path or name was refused.
class TestRegistryFile : public QObject
{
    Q_OBJECT
private slots:
    // The match is on the exact spelling: lower case, the short form HKCU and an empty name each
    // give 0, the same root that OpenKey refuses below.
    void roots()
    {
        QCOMPARE(RootKeyFromName("HKEY_CURRENT_USER"), quintptr(HKEY_CURRENT_USER));
        QCOMPARE(RootKeyFromName("HKEY_LOCAL_MACHINE"), quintptr(HKEY_LOCAL_MACHINE));
        for (const char *bad : {"hkey_current_user", "HKEY_FOO", "", "HKCU"})
            QCOMPARE(RootKeyFromName(bad), quintptr(0));
    }

    // The steps build on one another, so their order matters: later checks count on the keys and
    // values left by earlier ones.
    void keysAndValues()
    {
        TempRoot root;
        QVERIFY(!KeyExists(HKEY_CURRENT_USER, "Software\\Demo"));
        // Opening creates the key and its parent; the KeyExists call before it only looked.
        QVERIFY(OpenKey(HKEY_CURRENT_USER, "Software\\Demo"));
        QVERIFY(KeyExists(HKEY_CURRENT_USER, "Software"));
        QVERIFY(KeyExists(HKEY_CURRENT_USER, "software\\DEMO"));
        QVERIFY(SetValue(HKEY_CURRENT_USER, "Software\\Demo", "Path", "C:\\a=b"));
        QVERIFY(SetValue(HKEY_CURRENT_USER, "Software\\Demo", QString(), "default"));
        // Setting a value is enough to create its key: Sub is never opened first.
        QVERIFY(SetValue(HKEY_CURRENT_USER, "Software\\Demo\\Sub", "Ver", "2"));
        bool found = false;
        // The value was stored as "Path" and is found as "path"; its data may hold an equals sign,
        // though a name may not.
        QCOMPARE(Value(HKEY_CURRENT_USER, "Software\\Demo", "path", &found), QStringLiteral("C:\\a=b"));
        QVERIFY(found);
        QCOMPARE(Value(HKEY_CURRENT_USER, "Software\\Demo", QString()), QStringLiteral("default"));
        // Names come back as first spelled and in the order they were set, the default value as an
        // empty string.
        QCOMPARE(ValueNames(HKEY_CURRENT_USER, "Software\\Demo"), (QStringList{"Path", QString()}));
        QVERIFY(DeleteValue(HKEY_CURRENT_USER, "Software\\Demo", "Path"));
        QVERIFY(!DeleteValue(HKEY_CURRENT_USER, "Software\\Demo", "Path"));
        // The flag is still true from the read above, so the call itself has to set it to false.
        Value(HKEY_CURRENT_USER, "Software\\Demo", "Path", &found);
        QVERIFY(!found);
        // the subtree goes, the key beside it stays
        QVERIFY(SetValue(HKEY_CURRENT_USER, "Software\\Demo2", "X", "1"));
        // Demo2 begins with the same letters as Demo, so a plain prefix match would delete it too.
        QVERIFY(DeleteKey(HKEY_CURRENT_USER, "Software\\Demo"));
        QVERIFY(!KeyExists(HKEY_CURRENT_USER, "Software\\Demo\\Sub"));
        QVERIFY(KeyExists(HKEY_CURRENT_USER, "Software\\Demo2"));
        QVERIFY(!KeyExists(HKEY_LOCAL_MACHINE, "Software\\Demo2"));
        // bad paths and names
        QVERIFY(!OpenKey(0, "Software"));
        // Two backslashes in a row leave an empty key name between them.
        QVERIFY(!OpenKey(HKEY_CURRENT_USER, "Software\\\\Demo"));
        QVERIFY(!OpenKey(HKEY_CURRENT_USER, "Software\\[x]"));
        QVERIFY(!SetValue(HKEY_CURRENT_USER, "Software", "a=b", "1"));
        // An empty path would mean the root itself, and with it every key below.
        QVERIFY(!DeleteKey(HKEY_CURRENT_USER, QString()));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestRegistryFile)
#include "test_registryfile.moc"
