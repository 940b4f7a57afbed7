#pragma once

// Included before everything else in every test: a wait for an event gives
// the event far more than Qt's default five seconds, as the tests run side
// by side on busy machines. A test that means a shorter wait says so with
// the _WITH_TIMEOUT forms.

#include <QtTest/qtestcase.h>

#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, 30000)
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 30000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), 30000)
