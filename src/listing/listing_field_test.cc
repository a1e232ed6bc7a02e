#include "listing/listing_field.h"

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

constexpr int32_t kListing = 98765;
constexpr int32_t kBannerListing = 1001;  // banner "Open house Sunday"

TEST(ListingColumnTextTest, ReadsOneColumnOfTheListing) {
  TestCatalog catalog;
  EXPECT_EQ(ListingColumnText(kBannerListing, "showcase_banner"), "Open house Sunday");
  EXPECT_EQ(ListingColumnText(kBannerListing, "bedrooms"), "4");
  EXPECT_EQ(ListingColumnText(kListing, "showcase_banner"), "");
  EXPECT_EQ(ListingColumnText(-1, "showcase_banner"), "");
  EXPECT_EQ(catalog.LogText(), "");
}

// The column name goes into the SQL text, so anything but a plain name is refused before any
// query runs.
TEST(ListingColumnTextTest, RefusesAColumnThatIsNotAPlainName) {
  TestCatalog catalog;
  for (const char* column : {"", "showcase_banner] FROM property; --", "prop_id]+[city", "1st",
                             "a b", "x\"y", "showcase_banner\n"}) {
    SCOPED_TRACE(column);
    try {
      ListingColumnText(kBannerListing, column);
      ADD_FAILURE() << "accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrInvalidCall);
    }
  }
  EXPECT_EQ(catalog.LogText(), "");
}

}  // namespace
}  // namespace fm
