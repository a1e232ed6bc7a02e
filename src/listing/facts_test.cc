#include "listing/facts.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

TEST(ListingFactsTest, LinesFromTheRow) {
  TestCatalog catalog;
  // The sample listing 98765 as it stands, then one change at a time.
  struct Case {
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
    catalog.Sql("DELETE FROM property WHERE XLid = 98765;");
    catalog.Sql(
        "INSERT INTO property VALUES (98765, 'A123', '123', 'Main', 'St', '123 Main St', NULL, "
        "'Springfield', 'IL', '62704', 1234567, 0, 3, 2, 'T05,T08', 2400, 2600, 9000, 'KOVA', 0, "
        "0, NULL, 'Mary Major', '(217) 555-0101', '217-555-0102 ext 12', NULL, NULL, NULL);");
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
  catalog.Sql("UPDATE property SET sale_price = 1e19 WHERE XLid = 98765;");
  try {
    ReadListingFacts(catalog.session(), 98765, true);
    ADD_FAILURE() << "no failure";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 6);
  }
}

}  // namespace
}  // namespace fm
