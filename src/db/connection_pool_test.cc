#include "db/connection_pool.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include "config/settings.h"
#include "db/connection.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

TEST(ConnectionPoolTest, PooledConnectionsNoticeAReplacedCatalogFile) {
  TestCatalog catalog;
  auto city = [&catalog] {
    ConnectionHandle conn = OpenTestConnection(catalog.session());
    return SelectForTest(*conn, "SELECT city FROM property WHERE XLid=98765")
        ->Fields()
        .Item(0)
        .Value;
  };
  EXPECT_EQ(city(), DbValue("Springfield"));
  // A new catalog file renamed over the old one, as a deployment would do it.
  TestCatalog other("UPDATE property SET city='Shelbyville';", "NEW");
  ASSERT_EQ(rename((other.folder() + "NEW.db").c_str(), (catalog.folder() + "KOVA.db").c_str()), 0);
  EXPECT_EQ(city(), DbValue("Shelbyville"));
}

}  // namespace
}  // namespace fm
