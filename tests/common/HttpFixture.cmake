# cpp-httplib for the tests' fixture servers (tests/common/HttpFixture.h).
# Include this file, then link the test to PkgConfig::KIVTEST_HTTPLIB.
if(NOT TARGET PkgConfig::KIVTEST_HTTPLIB)
  pkg_check_modules(KIVTEST_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
