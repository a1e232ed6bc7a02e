/*
 * Checks both lookups against a test catalog, in success and in failure. For XlidFromPropId the
 * log matters as much as the -1: the tests pin down which failures write a line and which stay
 * silent. For PropIdFromXlid they check that failures arrive as RunError. Catalogs are broken on
 * purpose by a wrong folder, an unknown driver or a dropped table.
 */
#include "listing/identifiers.h"

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "config/settings.h"
#include "db/connection.h"
#include "db/provider.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// "A12" and "A123 " must not find A123: neither a prefix nor a trailing space counts as equal. The
// empty log at the end shows that an unknown number is not treated as an error.
TEST(XlidFromPropIdTest, FindsListingsByNumberInAnyLetterCase) {
  TestCatalog catalog;
  struct Case {
    const char* prop_id;
    int32_t xlid;
  } cases[] = {
      {"A123", 98765}, {"a123", 98765}, {"SAMPLE-1", 1001}, {"B777", 24680},
      {"C555", 13579}, {"Z999", -1},    {"A12", -1},        {"A123 ", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XlidFromPropId(catalog.session(), c.prop_id), c.xlid) << c.prop_id;
  EXPECT_EQ(catalog.LogText(), "");
}

TEST(XlidFromPropIdTest, EmptyNumberOpensNoConnection) {
  TestCatalog catalog;
  // The counter is compared with its earlier value, so opens made while setting up the catalog do
  // not matter.
  const int64_t before = catalog.session().open_attempts();
  EXPECT_EQ(XlidFromPropId(catalog.session(), ""), -1);
  EXPECT_EQ(catalog.session().open_attempts(), before);
}

// The query uses = and not LIKE, so "50%" finds only its own listing and "%" alone finds none.
TEST(XlidFromPropIdTest, SqlCharactersInTheNumberAreMatchedLiterally) {
  // Listing numbers made of the characters that would change a query pasted together.
  TestCatalog catalog(
      "INSERT INTO property (XLid, prop_id) VALUES (501, 'O''Hara-1');"
      "INSERT INTO property (XLid, prop_id) VALUES (502, '[x]');"
      "INSERT INTO property (XLid, prop_id) VALUES (503, '50%');"
      "INSERT INTO property (XLid, prop_id) VALUES (504, 'a--b');");
  struct Case {
    const char* prop_id;
    int32_t xlid;
  } cases[] = {
      {"O'Hara-1", 501},   {"[x]", 502},     {"50%", 503}, {"a--b", 504},
      {"' OR '1'='1", -1}, {"A123' --", -1}, {"%", -1},    {"A123'; DROP TABLE property; --", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XlidFromPropId(catalog.session(), c.prop_id), c.xlid) << c.prop_id;
  EXPECT_EQ(XlidFromPropId(catalog.session(), "A123"), 98765);  // the table is still there
}

TEST(XlidFromPropIdTest, UnreachableCatalogGivesMinusOneAfterTheOpenLine) {
  TestCatalog catalog;
  catalog.settings().DatabasePath = catalog.folder() + "missing/";
  EXPECT_EQ(XlidFromPropId(catalog.session(), "A123"), -1);
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  // Only the start of the message is compared; what follows the bracket is left open.
  EXPECT_EQ(LogMessage(lines[0]).rfind("DATABASE failed to OPEN [KOVA] (", 0), 0u);
}

TEST(XlidFromPropIdTest, DriverNotInstalledGivesMinusOneAfterTheOpenLine) {
  TestCatalog catalog;
  SetSqliteDriverForTest("NoSuchDriver");
  const int32_t xlid = XlidFromPropId(catalog.session(), "A123");
  // Undone right after the call, before the ASSERT below could end the test early and leave the
  // unknown driver set for later tests.
  SetSqliteDriverForTest("");
  EXPECT_EQ(xlid, -1);
  auto lines = catalog.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(LogMessage(lines[0]).rfind("DATABASE failed to OPEN [KOVA] (", 0), 0u) << lines[0];
  // The same session finds the listing again once the driver is back, so the failed open has not
  // spoiled it.
  EXPECT_EQ(XlidFromPropId(catalog.session(), "A123"), 98765);
}

// The connection opens and the query fails. XlidFromPropId logs only the catalog timeout, so this
// error gives -1 and no line.
TEST(XlidFromPropIdTest, MissingTableGivesMinusOneWithoutFurtherLines) {
  TestCatalog catalog("DROP TABLE property;");
  EXPECT_EQ(XlidFromPropId(catalog.session(), "A123"), -1);
  EXPECT_EQ(catalog.LogText(), "");
}

// Keys without a row and listing 7, whose number is stored as empty text, give the same result; a
// caller cannot tell them apart.
TEST(PropIdFromXlidTest, GivesTheNumberOrEmptyText) {
  TestCatalog catalog("INSERT INTO property (XLid, prop_id) VALUES (7, '');");
  EXPECT_EQ(PropIdFromXlid(catalog.session(), 98765), "A123");
  EXPECT_EQ(PropIdFromXlid(catalog.session(), 1001), "SAMPLE-1");
  EXPECT_EQ(PropIdFromXlid(catalog.session(), 12345), "");
  EXPECT_EQ(PropIdFromXlid(catalog.session(), -1), "");
  EXPECT_EQ(PropIdFromXlid(catalog.session(), 7), "");
}

TEST(PropIdFromXlidTest, CatalogFailuresReachTheCaller) {
  TestCatalog catalog("DROP TABLE property;");
  try {
    PropIdFromXlid(catalog.session(), 98765);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 1);  // SQLite's own error code
    EXPECT_NE(e.description().find("no such table"), std::string::npos) << e.description();
  }
  // The second kind of failure: here the catalog cannot be opened at all, where above it opened
  // and the query failed.
  catalog.settings().DatabasePath = catalog.folder() + "missing/";
  EXPECT_THROW(PropIdFromXlid(catalog.session(), 98765), RunError);
}

}  // namespace
}  // namespace fm
