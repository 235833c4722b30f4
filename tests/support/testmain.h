#pragma once
// One test program per test folder: every file registers its QtTest class here instead of
// defining main, and the program runs the class named by its first argument.
#include <QTest>
#include "testmain.h"

namespace TestMain {
using Run = int (*)(int argc, char **argv);
// gui: the class needs a QApplication (QTEST_MAIN); otherwise a QCoreApplication is enough.
bool add(const char *name, bool gui, Run run);
} // namespace TestMain

#define QUELBO_TEST_MAIN_IMPL(TestObject, Gui)                                                              \
    namespace {                                                                                            \
    int quelboRun##TestObject(int argc, char **argv)                                                       \
    {                                                                                                      \
        TestObject tc;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        return QTest::qExec(&tc, argc, argv);                                                              \
    }                                                                                                      \
    const bool quelboRegistered##TestObject = TestMain::add(#TestObject, Gui, quelboRun##TestObject);     \
    }

#define QUELBO_TEST_MAIN(TestObject) QUELBO_TEST_MAIN_IMPL(TestObject, true)
#define QUELBO_TEST_MAIN_GUILESS(TestObject) QUELBO_TEST_MAIN_IMPL(TestObject, false)
