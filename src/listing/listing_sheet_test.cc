#include "listing/listing_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_error.h"
#include "config/settings.h"
#include "db/provider.h"
#include "listing/listing_paths.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

const std::vector<SheetPart> kEveryPart = {
    SheetPart::kBanner,        SheetPart::kFacts,          SheetPart::kNetworkBlock,
    SheetPart::kWebAddress,    SheetPart::kAgentDecision,  SheetPart::kContactLine,
    SheetPart::kContactBlock,  SheetPart::kStreetAddress,  SheetPart::kFullAddress,
    SheetPart::kQrText};

SheetRequest Every() {
  SheetRequest request;
  request.parts = kEveryPart;
  request.banner_column = "showcase_banner";
  request.sale_or_rent = true;
  request.photos = true;
  return request;
}

class ListingSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config().SiteHost = "example-homes.com";
    Config().WebRoot = catalog_.folder();
  }
  TestCatalog catalog_;
};

// Rows of the sample catalog and what the sheet holds of them.
TEST_F(ListingSheetTest, HoldsWhatTheCatalogSaysOfTheListing) {
  const ListingSheet a = ReadListingSheet(ReadListingIdentity(98765), Every());
  EXPECT_FALSE(a.failure);
  EXPECT_EQ(a.key, 98765);
  EXPECT_EQ(a.number, "A123");
  EXPECT_EQ(a.banner, "");
  EXPECT_TRUE(a.facts.found);
  EXPECT_EQ(a.facts.price, "$1,234,567");
  EXPECT_EQ(a.facts.for_rent, false);
  EXPECT_EQ(a.facts.place, "Springfield, IL");
  EXPECT_EQ(a.facts.garage, "2 Car Garage");
  EXPECT_EQ(a.facts.number, "MLS#A123");
  EXPECT_EQ(a.network.company, "KOVA Realty Network");
  EXPECT_EQ(a.network.head, "100 Commerce Dr");
  EXPECT_EQ(a.network.phone, "217-555-0002");
  EXPECT_EQ(a.web_address, "www.example-homes.com");
  EXPECT_FALSE(a.shows_agent);
  EXPECT_EQ(a.contact_line, "Mary Major  \u2022  217-555-0101  \u2022  217-555-0102x12");
  EXPECT_FALSE(a.contact.agent);
  EXPECT_EQ(a.contact.seller_sentence,
            "Contact Seller, Mary Major for more info: 217-555-0101  \u2022  217-555-0102x12");
  EXPECT_EQ(a.street_address, "123 Main St");
  EXPECT_EQ(a.full_address, "123 Main St, Springfield, IL 62704");
  EXPECT_EQ(a.qr_text,
            "http://www.example-homes.com/properties/123-main-st-springfield-il-62704_98765.htm");
  EXPECT_EQ(a.PhotoPath(3), catalog_.folder() + "photo/65/98765-3.jpg");

  const ListingSheet b = ReadListingSheet(ReadListingIdentity(24680), Every());
  EXPECT_EQ(b.number, "B777");
  EXPECT_EQ(b.facts.for_rent, true);
  EXPECT_EQ(b.web_address, "northshore.example-homes.com");
  EXPECT_TRUE(b.shows_agent);
  ASSERT_TRUE(b.contact.block);
  EXPECT_EQ(b.contact.block->name, "John Doe");
  EXPECT_EQ(b.contact.block->username, "jdoe");
  EXPECT_EQ(b.street_address, "55 Lake Shore Dr 4B");

  const ListingSheet sample = ReadListingSheet(ReadListingIdentity(1001), Every());
  EXPECT_EQ(sample.banner, "Open house Sunday");
  EXPECT_EQ(sample.PhotoPath(2), catalog_.folder() + "photo/SAMPLE-2.jpg");
  EXPECT_EQ(catalog_.LogText(), "");
}

// The request's switches reach the lookups: a forced seller or agent variant, hidden network
// details.
TEST_F(ListingSheetTest, TheRequestsSwitchesDecide) {
  SheetRequest request = Every();
  request.choice.clientInfo = true;
  request.network_alias = false;
  const ListingSheet b = ReadListingSheet(ReadListingIdentity(24680), request);
  EXPECT_FALSE(b.shows_agent);
  EXPECT_FALSE(b.contact.agent);
  EXPECT_EQ(b.web_address, "www.example-homes.com");
  request.choice = ContactChoice{true, true};
  EXPECT_TRUE(ReadListingSheet(ReadListingIdentity(98765), request).shows_agent);
}

// Each lookup runs once, and only those asked for: a part named twice is read once, and a
// request without a part runs none of its queries.
TEST_F(ListingSheetTest, ReadsEachPartOnceAndOnlyThePartsAsked) {
  struct Case {
    std::vector<SheetPart> parts;
    CatalogCounts want;
  } cases[] = {
      {{}, {0, 0}},
      {{SheetPart::kFacts, SheetPart::kFacts}, {1, 1}},
      // The listing's network, then its row.
      {{SheetPart::kNetworkBlock}, {2, 2}},
      {{SheetPart::kAgentDecision, SheetPart::kContactBlock, SheetPart::kAgentDecision}, {2, 2}},
      {{SheetPart::kStreetAddress, SheetPart::kFullAddress, SheetPart::kQrText}, {3, 3}},
  };
  const ListingIdentity listing{98765, "A123"};
  for (const Case& c : cases) {
    SheetRequest request = Every();
    request.parts = c.parts;
    const CatalogCounts before = CatalogCountsSoFar();
    ReadListingSheet(listing, request);
    EXPECT_EQ(CatalogCountsSoFar() - before, c.want) << c.parts.size();
  }
  const CatalogCounts before = CatalogCountsSoFar();
  EXPECT_EQ(ReadListingIdentity(98765).number, "A123");
  EXPECT_EQ(CatalogCountsSoFar() - before, (CatalogCounts{1, 1}));
}

// A lookup that fails stops the reading; the parts before it are there, and Need throws its
// failure for it and for every part after it.
TEST_F(ListingSheetTest, AFailedLookupIsThrownByThePartsNotRead) {
  catalog_.Sql("UPDATE property SET sale_price = 1e19 WHERE XLid = 98765;");
  SheetRequest request = Every();
  request.parts = {SheetPart::kStreetAddress, SheetPart::kFacts, SheetPart::kNetworkBlock};
  const CatalogCounts before = CatalogCountsSoFar();
  const ListingSheet sheet = ReadListingSheet({98765, "A123"}, request);
  EXPECT_EQ((CatalogCountsSoFar() - before).statements, 2);
  ASSERT_TRUE(sheet.failure);
  EXPECT_EQ(sheet.street_address, "123 Main St");
  EXPECT_NO_THROW(sheet.Need(SheetPart::kStreetAddress));
  for (SheetPart part : {SheetPart::kFacts, SheetPart::kNetworkBlock}) {
    try {
      sheet.Need(part);
      ADD_FAILURE() << "no failure";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrOverflow);
    }
  }
  // A sheet made by hand never throws.
  EXPECT_NO_THROW(ListingSheet{}.Need(SheetPart::kFacts));
}

TEST(ListingPathsTest, FoldersByTheKeysLastTwoDigitsOrTheSampleFolder) {
  EXPECT_EQ(KeyGroupFolder(98765), "65");
  EXPECT_EQ(KeyGroupFolder(7), "7");
  EXPECT_EQ(KeyGroupFolder(-1), "-1");
  EXPECT_EQ(BrochureDataFolder("d/", 98765, "A123"), "d/property/65/98765/");
  EXPECT_EQ(BrochureDataFolder("d/", 4242, "my-sample"), "d/property/VIDURERIVOZ/");
  EXPECT_EQ(PhotoPathOf(PhotoPathStart("w/", 98765, "A123"), 2), "w/photo/65/98765-2.jpg");
  EXPECT_EQ(PhotoPathOf(PhotoPathStart("w/", 1001, "Sample-1"), 4), "w/photo/SAMPLE-4.jpg");
}

}  // namespace
}  // namespace fm
