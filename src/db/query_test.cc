/*
 * Runs the query helpers against a test catalog and pins their answers for a matching row, no row,
 * a NULL and a failure. The fixture gives each test its own catalog and an open connection.
 * Helpers whose names start with "db" turn a failure into a log line and an empty answer, while
 * QueryFirstRow throws RunError and logs nothing, so the tests check the log as well as the value.
 */
#include "db/query.h"

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "db/coercion.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// Serves for other integers too: the three-triple tests bind bedrooms with it.
ParamTriple Key(int32_t xlid) { return ParamTriple{adInteger, 0, DbValue(xlid)}; }

class QueryTest : public ::testing::Test {
 protected:
  QueryTest() { OpenMainDatabase(catalog_.session(), conn_, "KOVA", adModeRead); }
  ~QueryTest() override { CloseConnection(conn_); }
  // Declared before conn_, so it is built first and destroyed last; the destructor body closes the
  // connection while the catalog still stands.
  TestCatalog catalog_;
  ConnectionHandle conn_;
};

// One query per helper: a matching row, no row, two rows (the first counts), a NULL column.
TEST_F(QueryTest, AnswersFromTheFirstRowOnly) {
  ASSERT_TRUE(conn_);
  const std::string kByKey = "SELECT prop_id, city FROM property WHERE XLid=?";
  const std::string kTwoRows = "SELECT prop_id, city FROM property WHERE network=? ORDER BY XLid";
  // The NULL column comes first because dbSingleValue_Cmd1 reads the first one; prop_id behind it
  // shows that the row itself was found.
  const std::string kNull = "SELECT city, prop_id FROM property WHERE XLid=?";
  const ParamTriple kova{adVarChar, 10, DbValue("KOVA")};

  EXPECT_EQ(dbRecordExists_Cmd1(conn_, kByKey, Key(98765)), DbValue(true));
  EXPECT_EQ(dbRecordExists_Cmd1(conn_, kByKey, Key(4)), DbValue(false));
  EXPECT_EQ(dbRecordExists_Cmd1(conn_, kTwoRows, kova), DbValue(true));

  EXPECT_EQ(dbSingleValue_Cmd1(conn_, kByKey, Key(98765)), DbValue("A123"));
  // No row gives an empty string, distinct from the Null of a NULL column and from the Empty value
  // of a failed query.
  EXPECT_EQ(dbSingleValue_Cmd1(conn_, kByKey, Key(4)), DbValue(""));
  EXPECT_EQ(dbSingleValue_Cmd1(conn_, kTwoRows, kova), DbValue("SAMPLE-1"));
  EXPECT_TRUE(dbSingleValue_Cmd1(conn_, kNull, Key(13579)).IsNull());

  EXPECT_EQ(dbMultiValueSingleRecord_Cmd1(conn_, kByKey, Key(98765)),
            (std::vector<DbValue>{DbValue("A123"), DbValue("Springfield")}));
  EXPECT_TRUE(dbMultiValueSingleRecord_Cmd1(conn_, kByKey, Key(4)).empty());
  EXPECT_EQ(dbMultiValueSingleRecord_Cmd1(conn_, kTwoRows, kova),
            (std::vector<DbValue>{DbValue("SAMPLE-1"), DbValue("Springfield")}));
  EXPECT_EQ(dbMultiValueSingleRecord_Cmd1(conn_, kNull, Key(13579)),
            (std::vector<DbValue>{DbValue::Null(), DbValue("C555")}));
  EXPECT_EQ(catalog_.LogText(), "");
}

TEST_F(QueryTest, AddressQueryGivesSevenElementsInSelectOrder) {
  // The text still carries the (NOLOCK) hint, which must be dropped before SQLite can run it, so
  // this covers that step too.
  auto fields = dbMultiValueSingleRecord_Cmd1(
      conn_,
      "SELECT state,city,zip_code,street_number,street_name,street_suffix,unit_number FROM "
      "property (NOLOCK) WHERE XLid=?",
      Key(24680));
  EXPECT_EQ(fields, (std::vector<DbValue>{DbValue("IL"), DbValue("Evanston"), DbValue("60201"),
                                          DbValue("55"), DbValue("Lake Shore"), DbValue("Dr"),
                                          DbValue("4B")}));
}

TEST_F(QueryTest, TriplesBindByPositionAndAbsentOnesAreSkipped) {
  const std::string sql = "SELECT prop_id FROM property WHERE XLid=? AND bedrooms=?";
  // A default-made triple counts as absent and uses up no "?": Key(98765) fills XLid and Key(3)
  // moves up to bedrooms. The next line changes only the 3 to 4 and finds nothing, so the second
  // value does reach its marker.
  EXPECT_EQ(dbSingleValue_Cmd3(conn_, sql, Key(98765), ParamTriple{}, Key(3)), DbValue("A123"));
  EXPECT_EQ(dbSingleValue_Cmd3(conn_, sql, Key(98765), ParamTriple{}, Key(4)), DbValue(""));
  EXPECT_EQ(dbRecordExists_Cmd3(conn_, sql, Key(24680), Key(2), ParamTriple{}), DbValue(true));
  EXPECT_EQ(dbMultiValueSingleRecord_Cmd3(conn_, sql, ParamTriple{}, Key(1001), Key(4)),
            (std::vector<DbValue>{DbValue("SAMPLE-1")}));
  Command cmd;
  AddCmdParameter(cmd, adInteger, 0, DbValue(int32_t{1}));
  AddCmdParameter(cmd, adDecimal, 0, DbValue("2.5"));
  // Parameters are named by position from "@0". The decimal, added with 0 as its third argument,
  // gets precision 9 and scale 6, and its text "2.5" is stored as a number.
  EXPECT_EQ(cmd.Parameters.Item(0).Name, "@0");
  EXPECT_EQ(cmd.Parameters.Item(1).Name, "@1");
  EXPECT_EQ(cmd.Parameters.Item(1).Precision, 9);
  EXPECT_EQ(cmd.Parameters.Item(1).NumericScale, 6);
  EXPECT_EQ(cmd.Parameters.Item(1).Value, DbValue(2.5));
}

TEST_F(QueryTest, FailuresAreLoggedOnceAndGiveTheEmptyAnswer) {
  const std::string bad = "SELECT no_such_col FROM property WHERE XLid=?";
  // Empty, not false, lets a caller tell a failed query from one without a row. The multi-value
  // helper gives an empty vector in both cases, so there only the log tells them apart.
  EXPECT_TRUE(dbRecordExists_Cmd1(conn_, bad, Key(123)).IsEmpty());
  EXPECT_TRUE(dbSingleValue_Cmd1(conn_, bad, Key(123)).IsEmpty());
  EXPECT_TRUE(dbMultiValueSingleRecord_Cmd1(conn_, bad, Key(123)).empty());
  auto lines = catalog_.LogLines();
  ASSERT_EQ(lines.size(), 3u);
  // In the order of the three calls above, since the loop pairs tags[i] with lines[i].
  const char* tags[] = {"[dbRecordExists_Cmd]", "[dbSingleValue_Cmd]",
                        "[err_dbMultiValueSingleRecord_Cmd]"};
  for (int i = 0; i < 3; ++i) {
    const std::string msg = LogMessage(lines[i]);
    // SQLite's error code and text, the tag with the SQL text, then the five triple values.
    EXPECT_EQ(msg, "1:[SQLite]no such column: no_such_col (1)\t" + std::string(tags[i]) + bad +
                       "\t123\t0\t0\t0\t0");
  }
  // The connection still serves the next query.
  EXPECT_EQ(dbSingleValue_Cmd1(conn_, "SELECT prop_id FROM property WHERE XLid=?", Key(1001)),
            DbValue("SAMPLE-1"));
}

TEST_F(QueryTest, MissingTableOrEmptyConnectionIsLoggedNotThrown) {
  catalog_.Sql("DROP TABLE network_coverage;");
  EXPECT_TRUE(dbSingleValue_Cmd1(conn_,
                                 "SELECT network_alias FROM network_coverage nc INNER JOIN "
                                 "property p ON nc.network_name=p.network WHERE network_alias IS "
                                 "NOT NULL AND XLid=?",
                                 Key(24680))
                  .IsEmpty());
  ConnectionHandle none;
  EXPECT_TRUE(dbRecordExists_Cmd1(none, "SELECT 1", Key(1)).IsEmpty());
  auto lines = catalog_.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(LogMessage(lines[0]).find("no such table: network_coverage"), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(LogMessage(lines[1]).rfind("3709:The connection cannot be used", 0), 0u) << lines[1];
}

TEST_F(QueryTest, FirstRowReadsFieldsByNameOrIndexAndThrowsOnFailure) {
  FirstRow row = QueryFirstRow(conn_, "SELECT * FROM property WHERE XLid=?", {Key(24680)});
  ASSERT_TRUE(row.found());
  EXPECT_EQ(row["agent_activate_username"], DbValue("jdoe"));
  EXPECT_EQ(row["FOR_RENT"], DbValue(true));
  EXPECT_EQ(row[0], DbValue(int32_t{24680}));
  EXPECT_THROW(row["nope"], RunError);
  FirstRow none = QueryFirstRow(conn_, "SELECT * FROM property WHERE XLid=?", {Key(-1)});
  // Finding no row is no error by itself; only reading a field from the empty result throws.
  EXPECT_FALSE(none.found());
  EXPECT_THROW(none["city"], RunError);
  EXPECT_THROW(QueryFirstRow(conn_, "SELECT nope FROM property", {}), RunError);
  ConnectionHandle closed;
  EXPECT_THROW(QueryFirstRow(closed, "SELECT 1", {}), RunError);
  EXPECT_EQ(catalog_.LogText(), "");
}

}  // namespace
}  // namespace fm
