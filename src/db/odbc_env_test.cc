#include "db/odbc_env.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"

namespace fm {
namespace {

TEST(OdbcEnvTest, ScrubHidesEveryCopyOfTheSecret) {
  EXPECT_EQ(Scrub("login pw1 failed: pw1", "pw1"), "login **** failed: ****");
  EXPECT_EQ(Scrub("nothing to hide", ""), "nothing to hide");
  EXPECT_EQ(Scrub("no secret here", "pw1"), "no secret here");
}

TEST(OdbcEnvTest, FailuresCarryTheDiagnosticWithoutTheSecret) {
  // No handle, no diagnostic record: the call's name says what failed.
  try {
    FailOdbc(SQL_HANDLE_STMT, SQL_NULL_HANDLE, false, "", "SQLPrepare");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), -1);
    EXPECT_EQ(e.description(), "SQLPrepare failed");
  }
  // The driver manager's answer to a driver that is not installed names the driver: when that
  // text holds the secret, the secret is scrubbed.
  SQLHENV env = Environment();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(Environment(), env);  // one per process
  SQLHDBC dbc = SQL_NULL_HDBC;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
  std::string connect = "Driver={s3cr3t-driver};";
  ASSERT_FALSE(SQL_SUCCEEDED(SQLDriverConnect(
      dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()),
      static_cast<SQLSMALLINT>(connect.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  try {
    FailOdbc(SQL_HANDLE_DBC, dbc, false, "s3cr3t", "SQLDriverConnect");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.description().find("s3cr3t"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("****-driver"), std::string::npos) << e.description();
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

}  // namespace
}  // namespace fm
