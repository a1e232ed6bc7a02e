/*
 * Checks ReadListingFacts against rows in a test catalog, from the stored column to the printed
 * line. The tests change one listing's row or rebuild the property table, read the facts back and
 * compare them with the expected lines. Both typed and text columns are covered, along with the
 * error numbers for values that cannot be printed. Each test builds its own TestCatalog, so a
 * table changed or dropped in one is not seen by the next.
 */
#include "listing/facts.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// Follows several columns at once through their fallbacks. With codes 't06,T04' the caption is "1
// Car Carport", because T04 stands before T06 in the caption table and case is ignored. With a
// living area of 0 the building's 2600 is printed, and with a building area of -1 as well as no
// living area, the lot's 9000.
TEST(ListingFactsTest, LinesFromTheRow) {
  TestCatalog catalog;
  // The sample listing 98765 as it stands, then one change at a time.
  struct Case {
    // The assignments of an UPDATE's SET clause; the empty text leaves the inserted row as it is.
    const char* update;
    ListingFacts want;
  } cases[] = {
      {"",
       {true, "$1,234,567", false, "Springfield, IL", "3Bed \u2022 2Bath", "2 Car Garage",
        "2,400 sq. ft.", "MLS#A123"}},
      {"sale_price = NULL, for_rent = 1",
       {true, std::nullopt, std::nullopt, "Springfield, IL", "3Bed \u2022 2Bath", "2 Car Garage",
        "2,400 sq. ft.", "MLS#A123"}},
      {"sale_price = 2500, for_rent = 1",
       {true, "$2,500", true, "Springfield, IL", "3Bed \u2022 2Bath", "2 Car Garage",
        "2,400 sq. ft.", "MLS#A123"}},
      {"bedrooms = NULL, feature_codes = 't06,T04', living_square_footage = 0",
       {true, "$1,234,567", false, "Springfield, IL", "2Bath", "1 Car Carport", "2,600 sq. ft.",
        "MLS#A123"}},
      {"baths_total = NULL, feature_codes = NULL, living_square_footage = NULL, "
       "building_square_footage = -1, city = NULL, state = NULL",
       {true, "$1,234,567", false, "", "3Bedroom", "", "9,000 sq. ft. lot", "MLS#A123"}},
      // The place: a comma only between a city and a state that are both there.
      {"city = NULL",
       {true, "$1,234,567", false, "IL", "3Bed \u2022 2Bath", "2 Car Garage", "2,400 sq. ft.",
        "MLS#A123"}},
      {"state = '   '",
       {true, "$1,234,567", false, "Springfield", "3Bed \u2022 2Bath", "2 Car Garage",
        "2,400 sq. ft.", "MLS#A123"}},
      {"prop_id = ' '",
       {true, "$1,234,567", false, "Springfield, IL", "3Bed \u2022 2Bath", "2 Car Garage",
        "2,400 sq. ft.", ""}},
      {"bedrooms = NULL, baths_total = NULL, living_square_footage = 0, "
       "building_square_footage = 0, lot_square_footage = 0",
       {true, "$1,234,567", false, "Springfield, IL", "", "2 Car Garage", "", "MLS#A123"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    // The row is deleted and inserted afresh for each case, so that no change carries over into
    // the next one.
    catalog.Sql("DELETE FROM property WHERE XLid = 98765;");
    catalog.Sql(
        "INSERT INTO property VALUES (98765, 'A123', '123', 'Main', 'St', '123 Main St', NULL, "
        "'Springfield', 'IL', '62704', 1234567, 0, 3, 2, 'T05,T08', 2400, 2600, 9000, 'KOVA', 0, "
        "0, NULL, 'Mary Major', '(217) 555-0101', '217-555-0102 ext 12', NULL, NULL, NULL);");
    // An empty SET clause would be a syntax error, so the first case skips the update. There is no
    // WHERE, so the update also reaches the other rows of the table; this test must not count on
    // their sample values afterwards.
    if (*c.update) catalog.Sql("UPDATE property SET " + std::string(c.update) + ";");
    const ListingFacts got = ReadListingFacts(catalog.session(), 98765, true);
    EXPECT_EQ(got.found, c.want.found);
    EXPECT_EQ(got.price, c.want.price);
    EXPECT_EQ(got.for_rent, c.want.for_rent);
    EXPECT_EQ(got.place, c.want.place);
    EXPECT_EQ(got.rooms, c.want.rooms);
    EXPECT_EQ(got.garage, c.want.garage);
    EXPECT_EQ(got.area, c.want.area);
    EXPECT_EQ(got.number, c.want.number);
  }
  // Layout 01 does not ask for the rent flag; no row gives nothing; prices and areas beyond 32
  // bits (currencies of many digits) are printed whole; only a number beyond 64 bits ends the
  // drawing as an overflow.
  EXPECT_FALSE(ReadListingFacts(catalog.session(), 98765, false).for_rent.has_value());
  EXPECT_FALSE(ReadListingFacts(catalog.session(), 4242, true).found);
  catalog.Sql("UPDATE property SET sale_price = 45000000000 WHERE XLid = 98765;");
  EXPECT_EQ(ReadListingFacts(catalog.session(), 98765, true).price, "$45,000,000,000");
  // 1e19 is above the largest signed 64-bit value, about 9.22e18, while the 45000000000 before it
  // only passes 32 bits.
  catalog.Sql("UPDATE property SET sale_price = 1e19 WHERE XLid = 98765;");
  try {
    ReadListingFacts(catalog.session(), 98765, true);
    // Reached only if nothing was thrown; without it the test would pass when the overflow goes
    // unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 6);
  }
}

// Compares field by field, so a failure names the line that differs, and goes on after a mismatch
// to report the others too. A field added to ListingFacts needs its own check here, and another in
// the loop of LinesFromTheRow, which does not use this function.
void ExpectFacts(const ListingFacts& got, const ListingFacts& want) {
  EXPECT_EQ(got.found, want.found);
  EXPECT_EQ(got.price, want.price);
  EXPECT_EQ(got.for_rent, want.for_rent);
  EXPECT_EQ(got.place, want.place);
  EXPECT_EQ(got.rooms, want.rooms);
  EXPECT_EQ(got.garage, want.garage);
  EXPECT_EQ(got.area, want.area);
  EXPECT_EQ(got.number, want.number);
}

// The lines of sample listing 98765 before any change. The values are matched to the fields of
// ListingFacts by position, so reordering those fields means reordering these and the other
// expected values in the tests.
const ListingFacts kOrdinary{true,           "$1,234,567",    false,          "Springfield, IL",
                             "3Bed \u2022 2Bath", "2 Car Garage", "2,400 sq. ft.", "MLS#A123"};

// Each case changes the sample listing 98765's row and says which lines change.
TEST(ListingFactsTest, EachColumnReachesItsLine) {
  TestCatalog catalog;
  struct Case {
    const char* update;  // SET clause for the row
    // Edits a copy of kOrdinary. A case names just the lines it expects to change, and the
    // comparison then also proves that the other lines stayed the same. The lambdas capture
    // nothing, which is what lets them convert to a plain function pointer.
    void (*expect)(ListingFacts&);
  } cases[] = {
      {"sale_price = 0", [](ListingFacts& f) { f.price = "$0"; }},
      // Halves go to the even neighbour.
      {"sale_price = 250000.5", [](ListingFacts& f) { f.price = "$250,000"; }},
      {"sale_price = 250001.5", [](ListingFacts& f) { f.price = "$250,002"; }},
      {"sale_price = 999.49", [](ListingFacts& f) { f.price = "$999"; }},
      // No city and no state: no place line, and no lone comma.
      {"city = NULL, state = NULL", [](ListingFacts& f) { f.place = ""; }},
      {"city = '  '", [](ListingFacts& f) { f.place = "IL"; }},
      {"for_rent = 1", [](ListingFacts& f) { f.for_rent = true; }},
      {"for_rent = NULL", [](ListingFacts&) {}},
      {"bedrooms = NULL", [](ListingFacts& f) { f.rooms = "2Bath"; }},
      {"baths_total = NULL, bedrooms = 4", [](ListingFacts& f) { f.rooms = "4Bedroom"; }},
      {"bedrooms = NULL, baths_total = NULL", [](ListingFacts& f) { f.rooms = ""; }},
      {"baths_total = 2.5", [](ListingFacts& f) { f.rooms = "3Bed \u2022 2.5Bath"; }},
      // Garage codes are tried before carport codes, whatever their order in the list.
      {"feature_codes = 'T10,T07'", [](ListingFacts& f) { f.garage = "1 Car Garage"; }},
      {"feature_codes = 't04'", [](ListingFacts& f) { f.garage = "1 Car Carport"; }},
      {"feature_codes = 'T06,T05'", [](ListingFacts& f) { f.garage = "2 Car Carport"; }},
      {"feature_codes = 'T11'", [](ListingFacts& f) { f.garage = ""; }},
      {"feature_codes = NULL", [](ListingFacts& f) { f.garage = ""; }},
      {"living_square_footage = 0, building_square_footage = 2400, lot_square_footage = 9000",
       [](ListingFacts& f) { f.area = "2,400 sq. ft."; }},
      {"living_square_footage = 1234567", [](ListingFacts& f) { f.area = "1,234,567 sq. ft."; }},
      {"living_square_footage = NULL, building_square_footage = NULL, lot_square_footage = 43560",
       [](ListingFacts& f) { f.area = "43,560 sq. ft. lot"; }},
      {"living_square_footage = 0, building_square_footage = 0, lot_square_footage = 0",
       [](ListingFacts& f) { f.area = ""; }},
      {"bedrooms = NULL, baths_total = NULL, feature_codes = NULL, living_square_footage = NULL, "
       "building_square_footage = NULL, lot_square_footage = NULL",
       [](ListingFacts& f) { f.rooms = f.garage = f.area = ""; }},
      {"sale_price = NULL", [](ListingFacts& f) { f.price.reset(), f.for_rent.reset(); }},
  };
  const SavedRows saved(catalog, "property", "XLid = 98765");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    // Each case starts from the saved row.
    saved.Update(c.update);
    // A fresh copy for each case, so the edits of one expectation do not reach the next.
    ListingFacts want = kOrdinary;
    c.expect(want);
    ExpectFacts(ReadListingFacts(catalog.session(), 98765, true), want);
  }
}

// Reads listings that differ from 98765 in many columns at once, with no updates. The -1 and 55555
// at the end are keys without a row, for which only found is checked.
TEST(ListingFactsTest, SampleListingsAndNoRow) {
  TestCatalog catalog;
  // For rent, carport, lot only.
  ExpectFacts(ReadListingFacts(catalog.session(), 24680, true),
              {true, "$2,500", true, "Evanston, IL", "2Bed \u2022 1Bath", "1 Car Carport",
               "43,560 sq. ft. lot", "MLS#B777"});
  // Mostly Null: no price, no place, baths only, building area.
  ExpectFacts(ReadListingFacts(catalog.session(), 13579, true),
              {true, std::nullopt, std::nullopt, "", "1Bath", "", "1,200 sq. ft.", "MLS#C555"});
  for (int32_t xlid : {-1, 55555}) EXPECT_FALSE(ReadListingFacts(catalog.session(), xlid, true).found);
}

// A driver that reports every column as text: numbers, the rent flag and a missing listing
// number read the same as from typed columns.
const char kTextColumns[] =
    "DROP TABLE property;"
    "CREATE TABLE property (XLid INT, prop_id VARCHAR(20), city VARCHAR(50), state VARCHAR(2),"
    " sale_price VARCHAR(30), for_rent VARCHAR(5), bedrooms VARCHAR(5), baths_total VARCHAR(5),"
    " feature_codes VARCHAR(200), living_square_footage VARCHAR(30),"
    " building_square_footage VARCHAR(30), lot_square_footage VARCHAR(30));";

// Row 1 has '0' as its building area, which must be taken as a number to be passed over in favour
// of the lot's '9000'. Its price '250000.5' rounds to the even 250,000, and row 2's '250001.5' to
// 250,002, as from typed columns. Rows 2 and 3 show that both 'True' and '0' are understood as
// flags.
TEST(ListingFactsTest, ValuesReportedAsText) {
  TestCatalog catalog;
  // kTextColumns drops the property table first, so the sample listings are gone and only the rows
  // inserted here can be read.
  catalog.Sql(std::string(kTextColumns) +
              "INSERT INTO property VALUES (1, NULL, 'Salem', 'MA', '250000.5', '1', '3',"
              " '2.5', 'x,T07', NULL, '0', '9000');"
              "INSERT INTO property VALUES (2, 'Z9', NULL, NULL, '250001.5', 'True', NULL,"
              " NULL, NULL, NULL, NULL, NULL);"
              "INSERT INTO property VALUES (3, 'Z8', NULL, NULL, '7', '0', NULL,"
              " NULL, NULL, NULL, NULL, NULL);");
  ExpectFacts(ReadListingFacts(catalog.session(), 1, true),
              {true, "$250,000", true, "Salem, MA", "3Bed \u2022 2.5Bath", "1 Car Garage",
               "9,000 sq. ft. lot", ""});
  ExpectFacts(ReadListingFacts(catalog.session(), 2, true),
              {true, "$250,002", true, "", "", "", "", "MLS#Z9"});
  ExpectFacts(ReadListingFacts(catalog.session(), 3, true),
              {true, "$7", false, "", "", "", "", "MLS#Z8"});
}

// Rows 1 and 2 fail on the price. Rows 3 and 4 have a NULL price, which is skipped, so their
// failure has to come from an area: 'big' as the living area, and 1e19 as the lot area once the
// two areas before it are found to be NULL.
TEST(ListingFactsTest, PriceOrAreaThatIsNoNumberOrTooLargeFails) {
  TestCatalog catalog;
  catalog.Sql(std::string(kTextColumns) +
              "INSERT INTO property VALUES (1, 'A', NULL, NULL, 'call us', NULL, NULL, NULL,"
              " NULL, NULL, NULL, NULL);"
              "INSERT INTO property VALUES (2, 'A', NULL, NULL, '1e19', NULL, NULL, NULL,"
              " NULL, NULL, NULL, NULL);"
              "INSERT INTO property VALUES (3, 'A', NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
              " 'big', NULL, NULL);"
              "INSERT INTO property VALUES (4, 'A', NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
              " NULL, NULL, '1e19');");
  struct Case {
    int32_t xlid;
    int32_t number;
  } cases[] = {{1, kErrTypeMismatch}, {2, kErrOverflow}, {3, kErrTypeMismatch}, {4, kErrOverflow}};
  // Price and areas are read whether or not the rent flag is asked for, so the same error is
  // expected both ways.
  for (bool withSaleOrRent : {false, true}) {
    for (const Case& c : cases) {
      // A try block rather than EXPECT_THROW, because the error number has to be checked as well
      // as the type.
      try {
        ReadListingFacts(catalog.session(), c.xlid, withSaleOrRent);
        ADD_FAILURE() << "no failure for listing " << c.xlid;
      } catch (const RunError& e) {
        EXPECT_EQ(e.number(), c.number) << c.xlid;
      }
    }
  }
}

}  // namespace
}  // namespace fm
