// Every single-line text of both layouts stays in the room its layout gives it: listings with long
// values are drawn smaller or shortened with "..." (and logged), and a line whose parts are all
// missing draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "config/settings.h"
#include "db/provider.h"
#include "render/panel_text_test_util.h"
#include "listing/listing_sheet.h"
#include "render/template_frame.h"

namespace fm {
namespace {

using namespace testing_panels;

// Layout 02's header writes white, so its pages are dark.
constexpr Colour kDarkPage = RGB(20, 40, 90);
const std::string kLongName =
    "Mary Elizabeth Major-Worthington of Worthington Luxury Estates International";
const std::string kLongCity = "Rancho Santa Margarita Heights of the Upper Valley";

using Draw = void (TemplateFrame::*)(const ListingSheet&);

struct Case {
  const char* what;
  std::string_view layout;
  Draw draw;
  int32_t xlid;
  void (*fill)(ListingSheet&);  // what the case's sheet holds beyond the key
  Box room;         // every pixel the panel changes lies in here
  // The texts the error log must name as shortened, in order; none: nothing is cut.
  std::vector<std::string> shortened;
  Box code = {};          // the QR code's square, left out of the check
  std::string site = "";  // the site's display name, when the case sets one
};

// The facts column's panel in both layouts' art (an italic line's first glyph may reach a pixel
// left of the column's x).
constexpr Box kFactsPanel{1776, 190, 2498, 800};

const std::string kLongNumber = "A123-EXTRAORDINARILY-LONG-NUMBER-0001";
const std::string kBullet = "  \u2022  ";

// Long values: drawn smaller, or cut at the floor size.
const Case kLongCases[] = {
    {"a long city shrinks in the facts column",
     "01",
     &TemplateFrame::DrawListingFacts,
     98765,
     [](ListingSheet& s) {
       s.facts = {true,   "$1,234,567",   std::nullopt,    "Rancho Santa Margarita, CA",
                  "3Bed \u2022 2Bath", "2 Car Garage", "2,400 sq. ft.", "MLS#A123"};
     },
     kFactsPanel,
     {}},
    {"a longer city is cut",
     "01",
     &TemplateFrame::DrawListingFacts,
     98765,
     [](ListingSheet& s) {
       s.facts = {true,   "$1,234,567",   std::nullopt,    kLongCity + ", CA",
                  "3Bed \u2022 2Bath", "2 Car Garage", "2,400 sq. ft.", "MLS#A123"};
     },
     kFactsPanel,
     {"place"}},
    {"a long listing number in layout 02's facts",
     "02",
     &TemplateFrame::DrawListingFacts,
     98765,
     [](ListingSheet& s) {
       s.number = kLongNumber;
       s.facts = {true, "$1,234,567", false, kLongCity + ", CA", "3Bed \u2022 2Bath", "",
                  "2,400 sq. ft.", "MLS#" + kLongNumber};
     },
     kFactsPanel,
     {"listing number"}},
    {"a long street",
     "01",
     &TemplateFrame::DrawAddress,
     98765,
     [](ListingSheet& s) {
       s.street_address =
           "The Grand Estate at 12345 Northwest Mountain View Boulevard Extension and Gardens "
           "PH-4B";
     },
     {52, 2580, 2498, 2680},
     {}},
    {"layout 02's header address",
     "02",
     &TemplateFrame::DrawAddress,
     98765,
     [](ListingSheet& s) {
       s.full_address = "31415 Santa Margarita Parkway North PH-4B, " + kLongCity + ", CA 92688";
     },
     {57, 0, 1800, 128},
     {"address"}},
    {"the contact line",
     "01",
     &TemplateFrame::DrawContact,
     98765,
     [](ListingSheet& s) {
       s.contact_line = kLongName + kBullet + "217-555-0101" + kBullet + "217-555-0102x12";
     },
     {52, 2770, 2498, 2870},
     {}},
    {"the Contact Seller line",
     "02",
     &TemplateFrame::DrawContact,
     98765,
     [](ListingSheet& s) {
       s.contact.seller_sentence = "Contact Seller, " + kLongName +
                                   " for more info: 217-555-0101" + kBullet + "217-555-0102x12";
     },
     {52, 2570, 2498, 2670},
     {"seller sentence"}},
    {"the agent block's name",
     "02",
     &TemplateFrame::DrawContact,
     24680,
     [](ListingSheet& s) {
       s.shows_agent = s.contact.agent = true;
       s.contact.block = AgentBlock{"Maximilian Alexander Bartholomew Worthington-Smythe",
                                    "847-555-0131", "847-555-0132", "jdoe"};
     },
     {499, 2776, 1180, 3252},
     {"agent name"}},
    {"the network's company and address",
     "01",
     &TemplateFrame::DrawNetworkInfo,
     98765,
     [](ListingSheet& s) {
       s.network = {"217-555-0002", "Suite 1200, The Commerce Center Tower",
                    "100 Commerce Drive, Springfield Heights, Illinois 62701-1234",
                    "KOVA Realty Network of Greater Springfield and the Surrounding Counties of "
                    "Central and Southern Illinois"};
     },
     {52, 2880, 2498, 3200},
     {"network address", "company name"}},
    {"a long web address",
     "01",
     &TemplateFrame::DrawWebAddress,
     24680,
     [](ListingSheet& s) {
       s.web_address = "northshoreluxurylakefronthomesandestatescollective.example.com";
     },
     {52, 585, 908, 680},
     {"web address"}},
    {"QR captions beside a code on the left",
     "02",
     &TemplateFrame::DrawQrCode,
     98765,
     [](ListingSheet& s) {
       s.number = kLongNumber;
       s.qr_text =
           "http://www.example.com/properties/"
           "123-main-st-unit-ph4b-rancho-santa-margarita-heights-of-the-upper-valley-ca-92688_"
           "98765.htm";
     },
     {440, 2890, 1340, 3100},
     {"QR site caption", "QR number caption"},
     {49, 2776, 389, 3116},
     "The Example Homes Company of Springfield and Evanston, Illinois"},
    {"QR captions beside a code on the right",
     "02",
     &TemplateFrame::DrawQrCode,
     24680,
     [](ListingSheet& s) {
       s.number = kLongNumber;
       s.shows_agent = s.contact.agent = true;
       s.qr_text =
           "http://www.example.com/properties/"
           "55-lake-shore-dr-unit-ph4b-rancho-santa-margarita-heights-of-the-upper-valley-ca-92688_"
           "24680.htm";
     },
     {1200, 2890, 2085, 3100},
     {"QR site caption", "QR number caption"},
     {2100, 2776, 2440, 3116},
     "The Example Homes Company of Springfield and Evanston, Illinois"},
};

// Lines whose every part is missing (the sheet holds them empty): nothing at all is drawn.
const Case kEmptyCases[] = {
    {"no street and no unit",
     "01",
     &TemplateFrame::DrawAddress,
     98765,
     [](ListingSheet&) {},
     {},
     {}},
    {"no part of the address",
     "02",
     &TemplateFrame::DrawAddress,
     98765,
     [](ListingSheet&) {},
     {},
     {}},
    {"a contact with no name or phone",
     "01",
     &TemplateFrame::DrawContact,
     98765,
     [](ListingSheet&) {},
     {},
     {}},
    {"a seller with no name or phone",
     "02",
     &TemplateFrame::DrawContact,
     98765,
     [](ListingSheet&) {},
     {},
     {}},
    {"a network with no address, phone or company",
     "01",
     &TemplateFrame::DrawNetworkInfo,
     98765,
     [](ListingSheet&) {},
     {},
     {}},
};

class RoomsTest : public PanelTest {
 protected:
  // Draws the case's panel on a fresh page and returns it, with the code's square painted over.
  RgbImage DrawCase(const Case& c, Colour background) {
    if (!c.site.empty()) settings().SiteDisplayName = c.site;
    std::filesystem::remove(settings().AppPath + "flyermill.err.log");
    auto frame = Frame(c.layout, background);
    frame->canvas = Canvas(ExpectedPage({}, background));
    ListingSheet sheet;
    sheet.key = c.xlid;
    sheet.number = "A123";
    c.fill(sheet);
    ((*frame).*c.draw)(sheet);
    RgbImage page = frame->canvas.TakeImage();
    for (int y = c.code.top; y < c.code.bottom; ++y) {
      for (int x = c.code.left; x < c.code.right; ++x) {
        uint8_t* p = page.at(x, y);
        p[0] = RedOf(background), p[1] = GreenOf(background), p[2] = BlueOf(background);
      }
    }
    return page;
  }

  // The error log's "Text shortened" lines.
  std::vector<std::string> ShortenedLines() {
    std::string log;
    ReadWholeFile(settings().AppPath + "flyermill.err.log", &log);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = log.substr(at, end - at);
      if (line.find("Text shortened: ") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(RoomsTest, LongTextsStayInTheirRoom) {
  for (const Case& c : kLongCases) {
    SCOPED_TRACE(c.what);
    const Colour background =
        c.layout == "02" && c.draw == &TemplateFrame::DrawAddress ? kDarkPage : kWhite;
    const RgbImage page = DrawCase(c, background);
    const Box ink = InkBox(page, background);
    EXPECT_FALSE(ink.empty());
    EXPECT_GE(ink.left, c.room.left) << ink;
    EXPECT_GE(ink.top, c.room.top) << ink;
    EXPECT_LE(ink.right, c.room.right) << ink;
    EXPECT_LE(ink.bottom, c.room.bottom) << ink;

    // Each shortened text is logged once, with the listing, and drawn as its start and "...".
    const std::vector<std::string> lines = ShortenedLines();
    EXPECT_EQ(lines.size(), c.shortened.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < std::min(lines.size(), c.shortened.size()); ++i) {
      const std::string head =
          "Text shortened: listing " + std::to_string(c.xlid) + ", " + c.shortened[i] + " \"";
      EXPECT_NE(lines[i].find(head), std::string::npos) << lines[i];
      const size_t as = lines[i].find("\" drawn as \"");
      ASSERT_NE(as, std::string::npos) << lines[i];
      const size_t end = lines[i].find("\" (", as + 12);
      ASSERT_NE(end, std::string::npos) << lines[i];
      const std::string drawn = lines[i].substr(as + 12, end - as - 12);
      ASSERT_GE(drawn.size(), 3u);
      // A line is cut at its end; the network's address line at the end of a part.
      EXPECT_NE(drawn.find("..."), std::string::npos) << lines[i];
      if (c.shortened[i] != "network address") {
        EXPECT_EQ(drawn.substr(drawn.size() - 3), "...") << lines[i];
      }
    }
  }
}

TEST_F(RoomsTest, ALineOfOnlyMissingPartsDrawsNothing) {
  for (const Case& c : kEmptyCases) {
    SCOPED_TRACE(c.what);
    const Colour background = c.layout == "02" ? kDarkPage : kWhite;
    const RgbImage page = DrawCase(c, background);
    const RgbImage blank = ExpectedPage({}, background);
    EXPECT_TRUE(page.pixels == blank.pixels) << InkBox(page, background);
    EXPECT_TRUE(ShortenedLines().empty());
  }
}

// Every panel prints the sheet it is given: a sheet made by hand draws each panel of both layouts
// in its room on a site whose catalog cannot be reached, and no statement runs.
TEST_F(RoomsTest, EveryPanelDrawsAHandMadeSheetWithoutTheCatalog) {
  settings().DatabasePath = settings().AppPath + "nowhere/";
  ListingSheet sheet;
  sheet.key = 98765;
  sheet.number = "A123";
  sheet.facts = {true,   "$1,234,567",   std::nullopt,    "Springfield, IL",
                 "3Bed", "2 Car Garage", "2,400 sq. ft.", "MLS#A123"};
  sheet.network = {"217-555-0002", "100 Commerce Dr", "Springfield, IL 62701",
                   "KOVA Realty Network"};
  sheet.web_address = "www.example.com";
  sheet.contact_line = "Mary Major  \u2022  217-555-0101";
  sheet.contact.seller_sentence = "Contact Seller, Mary Major for more info: 217-555-0101";
  sheet.street_address = "123 Main St";
  sheet.full_address = "123 Main St, Springfield, IL 62704";
  sheet.qr_text = "http://www.example.com/property/98765.htm";
  const struct {
    const char* what;
    std::string_view layout;
    Draw draw;
    Box room;
  } cases[] = {
      {"facts 01", "01", &TemplateFrame::DrawListingFacts, kFactsPanel},
      {"facts 02", "02", &TemplateFrame::DrawListingFacts, kFactsPanel},
      {"network", "01", &TemplateFrame::DrawNetworkInfo, {52, 2880, 2498, 3200}},
      {"contact line", "01", &TemplateFrame::DrawContact, {52, 2770, 2498, 2870}},
      {"seller sentence", "02", &TemplateFrame::DrawContact, {52, 2570, 2498, 2670}},
      {"street", "01", &TemplateFrame::DrawAddress, {52, 2580, 2498, 2680}},
      {"whole address", "02", &TemplateFrame::DrawAddress, {57, 0, 1800, 128}},
      {"web address", "01", &TemplateFrame::DrawWebAddress, {52, 585, 908, 680}},
      {"QR code and captions", "02", &TemplateFrame::DrawQrCode, {49, 2776, 1340, 3116}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Colour background =
        c.layout == "02" && c.draw == &TemplateFrame::DrawAddress ? kDarkPage : kWhite;
    auto frame = Frame(c.layout, background);
    frame->canvas = Canvas(ExpectedPage({}, background));
    const CatalogCounts before = CatalogCountsSoFar();
    ((*frame).*c.draw)(sheet);
    EXPECT_EQ(CatalogCountsSoFar() - before, CatalogCounts{});
    const Box ink = InkBox(frame->canvas.image(), background);
    EXPECT_FALSE(ink.empty());
    EXPECT_GE(ink.left, c.room.left) << ink;
    EXPECT_GE(ink.top, c.room.top) << ink;
    EXPECT_LE(ink.right, c.room.right) << ink;
    EXPECT_LE(ink.bottom, c.room.bottom) << ink;
  }
}

}  // namespace
}  // namespace fm
