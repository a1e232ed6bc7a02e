/*
 * Checks where the web root, a listing's photos and its public address come from, against a sample
 * catalog and folders made on disk below the catalog's own folder. The fixture gives each test a
 * new catalog and web root; the tests then change rows, drop the table or point the settings at a
 * missing folder, and compare whole paths and addresses. The slug cases at the end need no
 * catalog, since they pass the address parts straight in.
 */
#include "listing/web_address.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/run_error.h"
#include "listing/listing_sheet.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// Members are built in the order declared and each needs the one before: root_ takes the catalog's
// folder, web_root takes root_. Reordering them would read a member that is not built yet.
class WebAddressTest : public ::testing::Test {
 protected:
  // The folder is made after web_root is built, which works because WebRootSearch only stores its
  // setting and first looks at the disk when Path() is called.
  WebAddressTest() {
    mkdir(root_.c_str(), 0755);
    std::ofstream(root_ + "index.html") << "x";
  }
  TestCatalog catalog_;
  std::string root_ = catalog_.folder() + "www/";
  WebRootSearch web_root{root_};

  // Where photo `n` of `key` lies, as a drawing's sheet gives it after the listing number's
  // lookup.
  std::string PhotoPath(int32_t key, int32_t n) {
    SheetRequest request;
    request.photos = true;
    return ReadListingSheet(catalog_.session(), "example.com", web_root,
                            ReadListingIdentity(catalog_.session(), key), request)
        .PhotoPath(n);
  }
};

TEST_F(WebAddressTest, ConfiguredWebRootIsUsedAsWrittenWhenItExists) {
  EXPECT_EQ(web_root.Path(), root_);
  // A folder holding only photo/ (no page at its top) is the web root it was named as.
  const std::string bare = catalog_.folder() + "bare";
  mkdir(bare.c_str(), 0755);
  mkdir((bare + "/photo").c_str(), 0755);
  // This name has no closing slash; Path() adds it, so that a relative path can be appended
  // directly.
  WebRootSearch named(bare);
  EXPECT_EQ(named.Path(), bare + "/");
  // photo goes first, since rmdir removes only an empty folder.
  ASSERT_EQ(rmdir((bare + "/photo").c_str()), 0);
  ASSERT_EQ(rmdir(bare.c_str()), 0);
  EXPECT_EQ(named.Path(), bare + "/");  // found once per request
  // A named folder that does not exist gives none, and the next call looks again.
  WebRootSearch missing(catalog_.folder() + "missing/");
  // An empty result is not remembered as found, so the same object sees the folder made on the
  // next line.
  EXPECT_EQ(missing.Path(), "");
  mkdir((catalog_.folder() + "missing").c_str(), 0755);
  EXPECT_EQ(missing.Path(), catalog_.folder() + "missing/");
}

TEST_F(WebAddressTest, PhotoPaths) {
  catalog_.Sql(
      "INSERT INTO property (XLid, prop_id) VALUES (7, 'x7');"
      "INSERT INTO property (XLid, prop_id) VALUES (12, 'sample-12');");
  // The expected folder is the key modulo 100, unpadded: 98765 lies in 65 and 7 in 7. The prop_id
  // sample-12 leads to the SAMPLE name instead, which carries the photo number but not the key.
  EXPECT_EQ(PhotoPath(98765, 1), root_ + "photo/65/98765-1.jpg");
  EXPECT_EQ(PhotoPath(7, 1), root_ + "photo/7/7-1.jpg");
  EXPECT_EQ(PhotoPath(12, 1), root_ + "photo/SAMPLE-1.jpg");
  EXPECT_EQ(PhotoPath(1001, 3), root_ + "photo/SAMPLE-3.jpg");
  EXPECT_EQ(PhotoPath(55555, 2),
            root_ + "photo/55/55555-2.jpg");  // no such listing
  // A catalog that cannot be opened makes the photo lookup throw, whereas PropertyUrl answers the
  // same failure with its short address.
  catalog_.settings().DatabasePath = catalog_.folder() + "missing/";
  EXPECT_THROW(PhotoPath(98765, 1), RunError);
}

TEST_F(WebAddressTest, PropertyUrlsOfTheSampleListings) {
  // The last two keys have no row, hence the short /property/ form. 13579 shows empty trailing
  // parts: the dashes that would have set off city, state and postal code shrink to the one before
  // the underscore.
  struct Case {
    int32_t xlid;
    const char* path;
  } cases[] = {
      {98765, "/properties/123-main-st-springfield-il-62704_98765.htm"},
      {1001, "/properties/1-sample-way-springfield-il-62701_1001.htm"},
      {24680, "/properties/55-lake-shore-dr-unit-4b-evanston-il-60201_24680.htm"},
      {13579, "/properties/7-elm-ave-_13579.htm"},
      {4242, "/property/4242.htm"},
      {5555, "/property/5555.htm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PropertyUrl(catalog_.session(), catalog_.settings().SiteHost, c.xlid),
              std::string("http://www.example.com") + c.path)
        << c.xlid;
  EXPECT_EQ(catalog_.LogText(), "");
}

TEST_F(WebAddressTest, PostalCodesAndOddAddressParts) {
  // Postal codes pass through a 32-bit number: 62704-1234 is read as 62704, 627041234 fits and is
  // written with its four-digit extension, and 99999999999 does not fit, so it becomes 0 and
  // prints as nothing, as NULL does. In row 1001 the period, apostrophe and inner hyphen are
  // dropped rather than turned into dashes, and the two leading spaces of the suffix merge with
  // the joining dash.
  catalog_.Sql(
      "UPDATE property SET zip_code='62704-1234' WHERE XLid=98765;"
      "UPDATE property SET zip_code='627041234' WHERE XLid=24680;"
      "UPDATE property SET zip_code=NULL, street_name='St. Mary''s', city='Winston-Salem', "
      "street_suffix='  Ct' WHERE XLid=1001;"
      "UPDATE property SET zip_code='99999999999' WHERE XLid=13579;");
  EXPECT_EQ(PropertyUrl(catalog_.session(), catalog_.settings().SiteHost, 98765),
            "http://www.example.com/properties/123-main-st-springfield-il-62704_98765.htm");
  EXPECT_EQ(PropertyUrl(catalog_.session(), catalog_.settings().SiteHost, 24680),
            "http://www.example.com/properties/"
            "55-lake-shore-dr-unit-4b-evanston-il-62704-1234_24680.htm");
  EXPECT_EQ(PropertyUrl(catalog_.session(), catalog_.settings().SiteHost, 1001),
            "http://www.example.com/properties/1-st-marys-ct-winstonsalem-il-_1001.htm");
  EXPECT_EQ(PropertyUrl(catalog_.session(), catalog_.settings().SiteHost, 13579),
            "http://www.example.com/properties/7-elm-ave-_13579.htm");
}

TEST_F(WebAddressTest, FailingCatalogGivesTheShortForm) {
  // The open still succeeds here and only the query fails, which is why one log line is expected.
  catalog_.Sql("DROP TABLE property;");
  EXPECT_EQ(PropertyUrl(catalog_.session(), catalog_.settings().SiteHost, 98765),
            "http://www.example.com/property/98765.htm");
  EXPECT_EQ(catalog_.LogLines().size(), 1u);  // the query's own line
  // Cleared so that the count below covers the failed open alone, without the line from the
  // dropped table.
  catalog_.ClearLog();
  catalog_.settings().DatabasePath = catalog_.folder() + "missing/";
  EXPECT_EQ(PropertyUrl(catalog_.session(), catalog_.settings().SiteHost, 98765),
            "http://www.example.com/property/98765.htm");
  auto lines = catalog_.LogLines();
  ASSERT_EQ(lines.size(), 2u);  // the failed open, then the query on the empty handle
  // rfind from position 0 tests for a prefix; the detail after the parenthesis is left uncompared.
  EXPECT_EQ(LogMessage(lines[0]).rfind("DATABASE failed to OPEN [KOVA] (", 0), 0u);
}

TEST(ListingSlugUrlTest, Cases) {
  // With all parts empty, the five joining dashes and the one before the postal code become a
  // single dash, giving -_98765. A unit of one space still counts as a unit, so the word stays
  // without a number, while an empty unit leaves no trace.
  struct Case {
    const char *state, *city;
    int32_t zip;
    const char *number, *name, *suffix, *unit, *path;
  } cases[] = {
      {"IL", "Springfield", 62704, "123", "Main", "St", "",
       "/properties/123-main-st-springfield-il-62704_98765.htm"},
      {"IL", "Springfield", 62704, "123", "Main", "St", "4B",
       "/properties/123-main-st-unit-4b-springfield-il-62704_98765.htm"},
      {"IL", "Springfield", 0, "123", "Main", "St", "",
       "/properties/123-main-st-springfield-il-_98765.htm"},
      {"NC", "Winston-Salem", 27101, "9", "St. Mary's", "Ct", "",
       "/properties/9-st-marys-ct-winstonsalem-nc-27101_98765.htm"},
      {"IL", "Oak  Park", 60302, "1", "Lake", "St", " ",
       "/properties/1-lake-st-unit-oak-park-il-60302_98765.htm"},
      {"", "", 0, "", "", "", "", "/properties/-_98765.htm"},
      // Other alphabets by their Latin reading, in lower case.
      {"PL", "\u0141\u00f3d\u017a", 90001, "12", "Piotrkowska", "", "",
       "/properties/12-piotrkowska-lodz-pl-90001_98765.htm"},
      {"", "\u0398\u03b5\u03c3\u03c3\u03b1\u03bb\u03bf\u03bd\u03af\u03ba\u03b7", 0, "7",
       "\u0395\u03b3\u03bd\u03b1\u03c4\u03af\u03b1", "", "",
       "/properties/7-egnatia-thessaloniki-_98765.htm"},
      {"", "\u0110\u00e0 N\u1eb5ng", 0, "5", "L\u00ea Du\u1ea9n", "", "",
       "/properties/5-le-duan-da-nang-_98765.htm"},
  };
  // The host holds a double dash of its own, so a tidy-up that ran over the whole address instead
  // of the path would fail every case.
  for (const Case& c : cases)
    EXPECT_EQ(ListingSlugUrl("xn--kva-example.com", 98765, c.state, c.city, c.zip, c.number, c.name,
                             c.suffix, c.unit),
              std::string("http://www.xn--kva-example.com") + c.path);
}

}  // namespace
}  // namespace fm
