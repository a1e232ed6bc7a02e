#include "listing/listing_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "base/run_error.h"
#include "config/settings.h"
#include "db/provider.h"
#include "listing/listing_paths.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

const std::vector<SheetPart> kEveryPart = {SheetPart::kBanner,        SheetPart::kFacts,
                                           SheetPart::kNetworkBlock,  SheetPart::kWebAddress,
                                           SheetPart::kAgentDecision, SheetPart::kContactLine,
                                           SheetPart::kContactBlock,  SheetPart::kStreetAddress,
                                           SheetPart::kFullAddress,   SheetPart::kQrText};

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
  // The sheet of a request to the test catalog, its site host example-homes.com and its web root
  // the catalog's folder.
  ListingSheet Read(const ListingIdentity& identity, const SheetRequest& request) {
    return ReadListingSheet(catalog_.session(), "example-homes.com", web_root_, identity, request);
  }
  ListingIdentity Identity(int32_t key) { return ReadListingIdentity(catalog_.session(), key); }

  TestCatalog catalog_;
  WebRootSearch web_root_{catalog_.folder()};
};

// Rows of the sample catalog and what the sheet holds of them.
TEST_F(ListingSheetTest, HoldsWhatTheCatalogSaysOfTheListing) {
  const ListingSheet a = Read(Identity(98765), Every());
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

  const ListingSheet b = Read(Identity(24680), Every());
  EXPECT_EQ(b.number, "B777");
  EXPECT_EQ(b.facts.for_rent, true);
  EXPECT_EQ(b.web_address, "northshore.example-homes.com");
  EXPECT_TRUE(b.shows_agent);
  ASSERT_TRUE(b.contact.block);
  EXPECT_EQ(b.contact.block->name, "John Doe");
  EXPECT_EQ(b.contact.block->username, "jdoe");
  EXPECT_EQ(b.street_address, "55 Lake Shore Dr 4B");

  const ListingSheet sample = Read(Identity(1001), Every());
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
  const ListingSheet b = Read(Identity(24680), request);
  EXPECT_FALSE(b.shows_agent);
  EXPECT_FALSE(b.contact.agent);
  EXPECT_EQ(b.web_address, "www.example-homes.com");
  request.choice = ContactChoice{true, true};
  EXPECT_TRUE(Read(Identity(98765), request).shows_agent);
}

// The banner column, or nothing when it is Null, the listing has no row or the catalog cannot be
// opened; a banner that cannot be read does not end the drawing, and nothing reaches the error
// log.
TEST_F(ListingSheetTest, BannerOrNothing) {
  SheetRequest request = Every();
  request.parts = {SheetPart::kBanner};
  const struct {
    int32_t key;
    const char* banner;
  } cases[] = {{1001, "Open house Sunday"}, {98765, ""}, {13579, ""}, {4242, ""}};
  for (const auto& c : cases) EXPECT_EQ(Read({c.key, ""}, request).banner, c.banner) << c.key;
  catalog_.settings().DatabasePath = catalog_.settings().AppPath + "nowhere/";
  const ListingSheet broken = Read({1001, ""}, request);
  EXPECT_EQ(broken.banner, "");
  EXPECT_NO_THROW(broken.Need(SheetPart::kBanner));
  std::string error_log;
  ReadWholeFile(catalog_.settings().AppPath + "flyermill.err.log", &error_log);
  EXPECT_EQ(error_log, "");
}

// Whether the page shows the agent: the listing's flags, unless the request says otherwise;
// agentInfo wins over clientInfo.
TEST_F(ListingSheetTest, AgentDecisionByTheFlagsAndTheRequest) {
  const struct {
    int32_t key;
    ContactChoice choice;
    bool agent;
  } cases[] = {
      {24680, {}, true},
      {98765, {.agentInfo = true}, true},
      {24680, {.agentInfo = true, .clientInfo = true}, true},
      {24680, {.clientInfo = true}, false},
      {98765, {}, false},
  };
  for (const auto& c : cases) {
    SheetRequest request = Every();
    request.parts = {SheetPart::kAgentDecision};
    request.choice = c.choice;
    EXPECT_EQ(Read({c.key, ""}, request).shows_agent, c.agent)
        << c.key << " " << c.choice.agentInfo << c.choice.clientInfo;
  }
  EXPECT_EQ(catalog_.LogText(), "");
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
    Read(listing, request);
    EXPECT_EQ(CatalogCountsSoFar() - before, c.want) << c.parts.size();
  }
  const CatalogCounts before = CatalogCountsSoFar();
  EXPECT_EQ(Identity(98765).number, "A123");
  EXPECT_EQ(CatalogCountsSoFar() - before, (CatalogCounts{1, 1}));
}

// A lookup that fails stops the reading; the parts before it are there, and Need throws its
// failure for it and for every part after it.
TEST_F(ListingSheetTest, AFailedLookupIsThrownByThePartsNotRead) {
  catalog_.Sql("UPDATE property SET sale_price = 1e19 WHERE XLid = 98765;");
  SheetRequest request = Every();
  request.parts = {SheetPart::kStreetAddress, SheetPart::kFacts, SheetPart::kNetworkBlock};
  const CatalogCounts before = CatalogCountsSoFar();
  const ListingSheet sheet = Read({98765, "A123"}, request);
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
