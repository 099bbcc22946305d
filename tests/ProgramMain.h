#pragma once
// The main() of a test program that runs the program's own application
// object (TApplication), so it links the app layer; tests of lower layers
// use QtTest's QTEST_MAIN or QTEST_GUILESS_MAIN instead.

#include <QCoreApplication>
#include <QTest>

#include "app/ApplicationUnit.h"

// The application made as the program makes it (the web views share one GL
// context), then the test class's tests.
// QtTest's watchdog (5 minutes a function by default) stopped tst_recovery
// after 300 s in all, in the middle of a function that had run for two:
// in this Qt its deadline can run over from one function to the next. The
// limit is set just under ctest's 600 s, which bounds every program anyway.
#define QUORVANE_TEST_MAIN(TestClass)                           \
  int main(int argc, char** argv) {                             \
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))   \
      qputenv("QTEST_FUNCTION_TIMEOUT", "590000");              \
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
    TApplication App(argc, argv);                               \
    TestClass Test;                                             \
    return QTest::qExec(&Test, argc, argv);                     \
  }
