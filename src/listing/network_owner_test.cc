// The owner account name of a listing's network.
#include "listing/network_owner.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "config/settings.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

TEST(NetworkOwnerTest, OwnerOfTheListingsNetwork) {
  TestCatalog catalog;
  struct Case {
    const char* sql;
    int32_t xlid;
    std::string owner;
  } cases[] = {
      {"", 98765, "kovaowner"},
      // A listing without a network, a network without a row, a missing listing.
      {"", 13579, ""},
      {"UPDATE property SET network = 'Nowhere' WHERE XLid = 98765;", 98765, ""},
      {"", -1, ""},
      // A Null owner is no owner; it used to end the drawing.
      {"", 24680, ""},
      {"UPDATE network_info SET network_owner_username = 'shore' "
       "WHERE network_name = 'NorthShore';",
       24680, "shore"},
      // Network names match without regard to letter case, as the catalog compares them.
      {"UPDATE property SET network = 'northshore' WHERE XLid = 24680;", 24680, "shore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " " + std::to_string(c.xlid));
    catalog.Sql(c.sql);
    EXPECT_EQ(NetworkOwnerUsername(catalog.session(), c.xlid), c.owner);
  }
  EXPECT_EQ(catalog.LogText(), "");
}

TEST(NetworkOwnerTest, CatalogFailureIsARunError) {
  TestCatalog catalog;
  catalog.Sql("DROP TABLE network_info;");
  EXPECT_THROW(NetworkOwnerUsername(catalog.session(), 98765), RunError);
}

}  // namespace
}  // namespace fm
