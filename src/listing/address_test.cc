#include "listing/address.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

TEST(AddressTextTest, StreetAndFullAddressFromTheRow) {
  TestCatalog catalog;
  struct Case {
    const char* update;
    const char* street;
    const char* full;
  } cases[] = {
      {"street_namenumber = '12 Oak St', unit_number = '4B'", "12 Oak St 4B",
       "12 Oak St 4B, Springfield, IL 62704"},
      {"unit_number = NULL", "123 Main St", "123 Main St, Springfield, IL 62704"},
      // A listing without a street still shows its unit and place.
      {"street_namenumber = NULL, unit_number = '4B'", "4B", "4B, Springfield, IL 62704"},
      // A separator stands only between two parts that are there; blanks count as missing.
      {"city = NULL, state = NULL", "123 Main St", "123 Main St, 62704"},
      {"city = NULL", "123 Main St", "123 Main St, IL 62704"},
      {"state = '  '", "123 Main St", "123 Main St, Springfield, 62704"},
      {"state = NULL, zip_code = NULL", "123 Main St", "123 Main St, Springfield"},
      {"city = NULL, state = NULL, zip_code = ' '", "123 Main St", "123 Main St"},
      {"street_namenumber = NULL", "", "Springfield, IL 62704"},
      {"street_namenumber = ' ', unit_number = ' '", "", "Springfield, IL 62704"},
      {"street_namenumber = '', unit_number = NULL, city = '', state = NULL, zip_code = NULL", "",
       ""},
      // ZIP codes: short ones padded, long ones cut from the left, a number as its digits.
      {"zip_code = '704'", "123 Main St", "123 Main St, Springfield, IL 00704"},
      {"zip_code = '62704-1234'", "123 Main St", "123 Main St, Springfield, IL -1234"},
      {"zip_code = NULL", "123 Main St", "123 Main St, Springfield, IL"},
      {"zip_code = 60201", "123 Main St", "123 Main St, Springfield, IL 60201"},
      {"zip_code = '12345-6789'", "123 Main St", "123 Main St, Springfield, IL -6789"},
      {"zip_code = '123456789'", "123 Main St", "123 Main St, Springfield, IL 56789"},
      {"street_namenumber = '12 Oak St', city = NULL, state = NULL, zip_code = NULL", "12 Oak St",
       "12 Oak St"},
      {"street_namenumber = '12 Oak St', city = 'Salem', state = 'MA', zip_code = '1970'",
       "12 Oak St", "12 Oak St, Salem, MA 01970"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    catalog.Sql(
        "UPDATE property SET street_namenumber = '123 Main St', unit_number = NULL, "
        "city = 'Springfield', state = 'IL', zip_code = '62704' WHERE XLid = 98765;");
    catalog.Sql("UPDATE property SET " + std::string(c.update) + " WHERE XLid = 98765;");
    EXPECT_EQ(StreetAddressText(catalog.session(), 98765), c.street);
    EXPECT_EQ(FullAddressText(catalog.session(), 98765), c.full);
  }
  // Sample listings: a unit; one whose street, unit, place and ZIP are all Null prints nothing.
  EXPECT_EQ(StreetAddressText(catalog.session(), 24680), "55 Lake Shore Dr 4B");
  EXPECT_EQ(FullAddressText(catalog.session(), 24680), "55 Lake Shore Dr 4B, Evanston, IL 60201");
  EXPECT_EQ(StreetAddressText(catalog.session(), 13579), "");
  EXPECT_EQ(FullAddressText(catalog.session(), 13579), "");
  // No row: nothing to print. A catalog failure is the caller's to end the drawing with.
  for (int32_t key : {4242, -1, 55555}) {
    EXPECT_EQ(StreetAddressText(catalog.session(), key), "");
    EXPECT_EQ(FullAddressText(catalog.session(), key), "");
  }
  catalog.Sql("DROP TABLE property;");
  EXPECT_THROW(StreetAddressText(catalog.session(), 98765), RunError);
  EXPECT_EQ(catalog.LogText(), "");
}

// A ZIP code the catalog stores as a number prints as five digits.
TEST(AddressTextTest, ZipStoredAsNumber) {
  TestCatalog catalog;
  catalog.Sql(
      "DROP TABLE property;"
      "CREATE TABLE property (XLid INT, street_namenumber VARCHAR(80), unit_number VARCHAR(10),"
      " city VARCHAR(50), state VARCHAR(2), zip_code INT);"
      "INSERT INTO property VALUES (1, '12 Oak St', NULL, 'Salem', 'MA', 1970);");
  EXPECT_EQ(FullAddressText(catalog.session(), 1), "12 Oak St, Salem, MA 01970");
}

}  // namespace
}  // namespace fm
