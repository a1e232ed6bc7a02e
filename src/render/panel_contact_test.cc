// The contact panel of both layouts: the agent decision, the contact sources in their order, the
// one-line form of layout 01, and layout 02's block (photo, texts, wordmark, badge) and seller
// sentence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/run_error.h"
#include "cgi/request.h"
#include "config/settings.h"
#include "render/panel_text_test_util.h"
#include "listing/listing_sheet.h"
#include "render/template_frame.h"
#include "testing/test_pictures.h"

namespace fm {
namespace {

using namespace testing_panels;

constexpr int kCentre = kPageWidth / 2;
constexpr Colour kGrey = RGB(77, 77, 77);
constexpr Colour kWordmarkBlue = RGB(7, 77, 128);
constexpr Colour kPhotoColour = RGB(20, 160, 90);
constexpr Colour kBadgeColour = RGB(200, 30, 40);
const FontSpec kLineFont{"Times New Roman", 48, false, false};
const FontSpec kBlockFont{"Myriad Pro", 48, false, false};
const FontSpec kWordHeadFont{"Myriad Pro", 48, true, true};
const FontSpec kWordTailFont{"Myriad Pro", 48, true, false};
const std::string kSep = "  \u2022  ";

constexpr int32_t kOrdinary = 98765;
constexpr int32_t kAgentListing = 24680;

// The options a request with this query string gives the layouts, as the request driver reads
// them.
DrawOptions OptionsOf(const std::string& query) {
  std::vector<CgiParamEntry> table;
  CgiParseUrlEncoded(query, &table);
  return ReadDrawOptions([&table](std::string_view name) {
    for (const CgiParamEntry& e : table)
      if (e.Name == name) return e.Value;
    return std::string();
  });
}

RgbImage Plain(int w, int h, Colour c) {
  RgbImage image(w, h);
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = RedOf(c);
    image.pixels[i + 1] = GreenOf(c);
    image.pixels[i + 2] = BlueOf(c);
  }
  return image;
}

void Paste(RgbImage& page, int x, int y, int w, int h, Colour c) {
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      uint8_t* p = page.at(i, j);
      p[0] = RedOf(c), p[1] = GreenOf(c), p[2] = BlueOf(c);
    }
  }
}

class ContactTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    settings().AgentPhotoPath = "agents/";
    mkdir((settings().AppPath + "agents").c_str(), 0755);
  }

  std::string ErrorLog() {
    std::string text;
    ReadWholeFile(settings().AppPath + "flyermill.err.log", &text);
    return text;
  }
  void AgentPhoto(int w, int h, const std::string& name = "jdoe") {
    ASSERT_TRUE(SavePictureAsBmp(Plain(w, h, kPhotoColour),
                                 settings().AppPath + "agents/" + name + ".jpg"));
  }
  void Badge(int w, int h) {
    ASSERT_TRUE(SavePictureAsBmp(Plain(w, h, kBadgeColour), settings().AppPath + "realtor02.gif"));
  }

  // Draws the contact panel of `sheet` on a fresh white page with a font of the test selected and
  // the given text colour, checks that the font is selected again, and leaves the colour in
  // `colour_after`.
  RgbImage Draw(std::string_view layout, const ListingSheet& sheet, Colour start) {
    TemplateFrame& frame = FrameOf(layout);
    frame.canvas = Canvas(kPageWidth, kPageHeight);
    frame.canvas.SetTextColor(start);
    std::unique_ptr<Font> mine = CreatePointFont(frame.canvas, 10, "Arial", false, false);
    frame.canvas.SelectObject(mine.get());
    frame.DrawContact(sheet);
    EXPECT_EQ(frame.canvas.selected_font(), mine.get()) << "font selected again";
    EXPECT_EQ(frame.canvas.GetStretchBltMode(), BLACKONWHITE);
    colour_after = frame.canvas.GetTextColor();
    frame.canvas.SelectObject(nullptr);
    return frame.canvas.TakeImage();
  }
  // Layout 01's line.
  RgbImage Draw01(const std::string& line, Colour start = kBlack) {
    ListingSheet sheet;
    sheet.key = kOrdinary;
    sheet.contact_line = line;
    return Draw("01", sheet, start);
  }
  // Layout 02's seller sentence, or its agent block.
  RgbImage Draw02(const Contact02& contact, Colour start = kGrey) {
    ListingSheet sheet;
    sheet.key = contact.agent ? kAgentListing : kOrdinary;
    sheet.shows_agent = contact.agent;
    sheet.contact = contact;
    return Draw("02", sheet, start);
  }
  RgbImage DrawSentence(const std::string& sentence, Colour start = kGrey) {
    return Draw02(Contact02{false, sentence, std::nullopt}, start);
  }
  RgbImage DrawBlock(const AgentBlock& block) { return Draw02(Contact02{true, "", block}); }

  // One frame per layout for the whole test; each drawing starts on a fresh white canvas.
  TemplateFrame& FrameOf(std::string_view layout) {
    std::unique_ptr<TemplateFrame>& f = layout == "01" ? frame01_ : frame02_;
    if (!f) f = Frame(layout);
    return *f;
  }

  // Layout 01's line, centred at y 2770.
  static TextLine Line01(const std::string& text, Colour colour = kBlack) {
    return {text, kLineFont, kCentre - Measure(kLineFont, text).cx / 2, 2770, colour};
  }

  // Layout 02's agent block texts from y 2776 at x 500, then the wordmark; `wordmark_y` gets the
  // wordmark's y.
  static std::vector<TextLine> Block02(const std::vector<std::string>& texts, int* wordmark_y) {
    std::vector<TextLine> lines;
    int y = 2776;
    for (const std::string& t : texts) {
      lines.push_back({t, kBlockFont, 500, y, kGrey});
      y += Measure(kBlockFont, t).cy;
    }
    lines.push_back({"ZEL", kWordHeadFont, 500, y, kWordmarkBlue});
    lines.push_back({"morin", kWordTailFont, 500 + Measure(kWordHeadFont, "ZEL").cx, y, kBlack});
    if (wordmark_y) *wordmark_y = y;
    return lines;
  }

  Colour colour_after = kBlack;

 private:
  std::unique_ptr<TemplateFrame> frame01_, frame02_;
};

// The box of the pixels of exactly `colour`.
Box ColourBox(const RgbImage& image, Colour colour) {
  Box box{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!SameColour(image.at(x, y), colour)) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box.empty() ? Box{} : box;
}

const std::string kJohnLine = "John Doe" + kSep + "847-555-0131" + kSep + "847-555-0132";
const std::string kKimLine = "Kim Owner" + kSep + "217-555-0141" + kSep + "217-555-0142";
// The extra phone, "217-555-0102 ext 12", has 12 digits: a ten-digit number with an extension.
const std::string kMaryPhones = "217-555-0101" + kSep + "217-555-0102x12";
const std::string kMaryLine = "Mary Major" + kSep + kMaryPhones;
const AgentBlock kJohn{"John Doe", "847-555-0131", "847-555-0132", "jdoe"};

// The request's parameters as the sheet's contact choice: agentinfo forces the agent variant and
// clientinfo the seller's when they read as a number other than 0.
TEST_F(ContactTest, RequestParametersMakeTheContactChoice) {
  struct Case {
    const char* query;
    bool agent_info;
    bool client_info;
  } cases[] = {
      {"", false, false},
      {"agentinfo=1", true, false},
      {"clientinfo=1", false, true},
      {"clientinfo=2", false, true},
      {"agentinfo=1&clientinfo=1", true, true},
      {"agentinfo=0", false, false},
      {"clientinfo=0", false, false},
      {"agentinfo=yes", false, false},
      {"clientinfo=abc", false, false},
      {"clientinfo=-1", false, false},
      {"agentinfo=%201.5", true, false},
      {"agentinfo=0&clientinfo=1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    for (std::string_view layout : {"01", "02"}) {
      const ContactChoice choice =
          SheetRequestOf(FrameOf(layout).table(), OptionsOf(c.query), true, true).choice;
      EXPECT_EQ(choice.agentInfo, c.agent_info);
      EXPECT_EQ(choice.clientInfo, c.client_info);
    }
  }
}

// Layout 01's line, centred at y 2770, as the sheet holds it: an account's, the network owner's,
// the listing's own, with parts left out, and names in any alphabet (the line equals the same
// text drawn from a UTF-8 literal, whose glyphs the font tests trace to the face holding each).
TEST_F(ContactTest, Layout01DrawsTheLineCentred) {
  const std::string lines[] = {
      kJohnLine,
      kKimLine,
      kMaryLine,
      "Lee Listing" + kSep + "847-555-0121",
      "Sam Seller",
      "847-555-0131" + kSep + "847-555-0132",
      "John Doe",
      "Mary Major" + kSep + "217-555-0101" + kSep + "217-555-0103",
      "\u0141ukasz Wr\u00f3bel" + kSep + "847-555-0131" + kSep + "847-555-0132",
      "\u0395\u03bb\u03ad\u03bd\u03b7 "
      "\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5" +
          kSep + "847-555-0131" + kSep + "847-555-0132",
      "Nguy\u1ec5n Th\u1ecb H\u1ed3ng" + kSep + "847-555-0131" + kSep + "847-555-0132",
      "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432" + kSep +
          "847-555-0131" + kSep + "847-555-0132",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ExpectLinesDrawn(Draw01(line), {Line01(line)});
    EXPECT_TRUE(Draw01(line).pixels == ExpectedPage({Line01(line)}).pixels);
  }
  // A line with no part draws nothing.
  ExpectLinesDrawn(Draw01(""), {});
  EXPECT_EQ(ErrorLog(), "");
}

// Each layout's contact comes in the colour its table names, whatever colour the canvas holds:
// layout 01's line in black, layout 02's seller sentence in grey.
TEST_F(ContactTest, ColoursAreTheLayoutsOwnWhateverTheCanvasHolds) {
  constexpr Colour kRed = RGB(200, 0, 0);
  ExpectLinesDrawn(Draw01(kMaryLine, kRed), {Line01(kMaryLine)});
  EXPECT_EQ(colour_after, kBlack);
  const std::string sentence = "Contact Seller, Mary Major for more info: " + kMaryPhones;
  const TextLine line{sentence, kBlockFont, kCentre - Measure(kBlockFont, sentence).cx / 2, 2570,
                      kGrey};
  ExpectLinesDrawn(DrawSentence(sentence, kRed), {line});
  EXPECT_EQ(colour_after, kGrey);
}

// No listing, no contact: neither layout draws anything, in either variant.
TEST_F(ContactTest, MissingListingDrawsNothing) {
  for (bool agent : {false, true}) {
    SCOPED_TRACE(agent ? "agent" : "seller");
    EXPECT_TRUE(InkBox(Draw01("", kBlack)).empty());
    EXPECT_EQ(colour_after, kBlack);
    EXPECT_TRUE(InkBox(Draw02(Contact02{agent, "", std::nullopt})).empty());
    EXPECT_EQ(colour_after, kGrey);
  }
  EXPECT_EQ(ErrorLog(), "");
}

// The agent block: photo scaled to 340 high ending at x 389, name and "Listing Broker" and the
// phones stacked by their heights, the wordmark under them, the badge level with the wordmark.
TEST_F(ContactTest, AgentBlockOfLayout02) {
  AgentPhoto(300, 400);
  Badge(120, 60);
  RgbImage page = DrawBlock(kJohn);
  EXPECT_EQ(colour_after, kBlack);

  int wordmark_y = 0;
  std::vector<TextLine> lines =
      Block02({"John Doe", "Listing Broker", "847-555-0131", "847-555-0132"}, &wordmark_y);
  RgbImage expected = ExpectedPage(lines);
  Paste(expected, 134, 2776, 255, 340, kPhotoColour);
  Paste(expected, 900, wordmark_y, 120, 60, kBadgeColour);
  EXPECT_TRUE(page.pixels == expected.pixels);

  // The photo alone stands left of the texts: 255 wide at x 134, 340 high at y 2776.
  EXPECT_EQ(ColourBox(page, kPhotoColour), (Box{134, 2776, 389, 3116}));
  EXPECT_EQ(InkBox(page, 0, 0, 450, kPageHeight), (Box{134, 2776, 389, 3116}));
  EXPECT_TRUE(HasPixelOf(page, Box{134, 2776, 135, 2777}, kPhotoColour));
  EXPECT_TRUE(HasPixelOf(page, Box{388, 3115, 389, 3116}, kPhotoColour));
  // The badge's top is the wordmark's y.
  EXPECT_EQ(ColourBox(page, kBadgeColour), (Box{900, wordmark_y, 1020, wordmark_y + 60}));
  EXPECT_EQ(ErrorLog(), "");
}

// Photos of other shapes: width s = w * 340 / h, x = 389 - s, both rounded half to even.
TEST_F(ContactTest, AgentPhotoScaling) {
  struct Case {
    int w, h;
    Box box;
  } cases[] = {
      {300, 400, {134, 2776, 389, 3116}},
      {680, 340, {0, 2776, 389, 3116}},  // x = -291: clipped at the page's edge
      {1, 8, {346, 2776, 388, 3116}},    // s = 42.5: width 42, x = 346.5 rounds to 346
      {100, 100, {49, 2776, 389, 3116}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    AgentPhoto(c.w, c.h);
    RgbImage page = DrawBlock(kJohn);
    EXPECT_EQ(ColourBox(page, kPhotoColour), c.box);
  }
}

// Pixels merged by a shrink are ANDed under the canvas's default stretch mode: a photo of
// alternating black and white columns halved in width comes out black, where averaging would
// give grey.
TEST_F(ContactTest, AgentPhotoUsesTheDefaultStretchMode) {
  RgbImage stripes = Plain(200, 680, kWhite);
  for (int y = 0; y < 680; ++y) {
    for (int x = 0; x < 200; x += 2) {
      uint8_t* p = stripes.at(x, y);
      p[0] = p[1] = p[2] = 0;
    }
  }
  ASSERT_TRUE(SavePictureAsBmp(stripes, settings().AppPath + "agents/jdoe.jpg"));
  RgbImage page = DrawBlock(kJohn);
  // 200 x 680 scaled to 100 x 340 at x 289.
  EXPECT_EQ(InkBox(page, 0, 0, 450, kPageHeight), (Box{289, 2776, 389, 3116}));
  for (int x = 289; x < 389; ++x) {
    ASSERT_TRUE(HasPixelOf(page, Box{x, 2900, x + 1, 2901}, kBlack)) << x;
  }
}

TEST_F(ContactTest, WordmarkUnderListingBrokerWhenBothPhonesAreNull) {
  Badge(50, 40);
  RgbImage page = DrawBlock({"John Doe", std::nullopt, std::nullopt, "jdoe"});
  int wordmark_y = 0;
  std::vector<TextLine> lines = Block02({"John Doe", "Listing Broker"}, &wordmark_y);
  EXPECT_EQ(wordmark_y,
            2776 + Measure(kBlockFont, "John Doe").cy + Measure(kBlockFont, "Listing Broker").cy);
  RgbImage expected = ExpectedPage(lines);
  Paste(expected, 900, wordmark_y, 50, 40, kBadgeColour);
  EXPECT_TRUE(page.pixels == expected.pixels);
  EXPECT_EQ(ColourBox(page, kBadgeColour), (Box{900, wordmark_y, 950, wordmark_y + 40}));
  // Without a photo file nothing stands left of the texts, and nothing is logged.
  EXPECT_TRUE(InkBox(page, 0, 0, 450, kPageHeight).empty());
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ContactTest, NullNamesLeaveOutTheNameLines) {
  Badge(10, 10);
  RgbImage page = DrawBlock({std::nullopt, "847-555-0131", std::nullopt, "jdoe"});
  int wordmark_y = 0;
  // No name: neither the name nor "Listing Broker"; the phone takes the block's first line.
  std::vector<TextLine> lines = Block02({"847-555-0131"}, &wordmark_y);
  EXPECT_EQ(lines[0].y, 2776);
  RgbImage expected = ExpectedPage(lines);
  Paste(expected, 900, wordmark_y, 10, 10, kBadgeColour);
  EXPECT_TRUE(page.pixels == expected.pixels);
}

// With no account to show, the listing's contact fills the block: name, "Listing Broker", the
// phone and the first extra phone, each only when not Null; no photo and no badge.
TEST_F(ContactTest, ListingContactInTheAgentBlock) {
  // The agent's photo is there, but the listing's contact has no username to find it by.
  AgentPhoto(300, 400);
  struct Case {
    AgentBlock block;
    std::vector<std::string> texts;
  } cases[] = {
      {{"Lee Listing", "847-555-0121", std::nullopt, std::nullopt},
       {"Lee Listing", "Listing Broker", "847-555-0121"}},
      {{"Lee Listing", "847-555-0121", "847-555-0122", std::nullopt},
       {"Lee Listing", "Listing Broker", "847-555-0121", "847-555-0122"}},
      // No name leaves out the name and "Listing Broker".
      {{std::nullopt, std::nullopt, "847-555-0122", std::nullopt}, {"847-555-0122"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front());
    ExpectLinesDrawn(DrawBlock(c.block), Block02(c.texts, nullptr));
    EXPECT_EQ(colour_after, kBlack);
  }
  // No badge, so no missing-badge line either.
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ContactTest, MissingBadgeIsLogged) {
  AgentPhoto(300, 400);
  RgbImage page = DrawBlock(kJohn);
  EXPECT_EQ(colour_after, kBlack);
  EXPECT_NE(ErrorLog().find("Image Missing: .\\realtor02.gif\r\n"), std::string::npos)
      << ErrorLog();
  int wordmark_y = 0;
  RgbImage expected = ExpectedPage(
      Block02({"John Doe", "Listing Broker", "847-555-0131", "847-555-0132"}, &wordmark_y));
  Paste(expected, 134, 2776, 255, 340, kPhotoColour);
  EXPECT_TRUE(page.pixels == expected.pixels);
}

// An agent photo that is no picture we can draw leaves its place empty, as a missing one does,
// and is logged naming the file and why; the rest of the block is drawn.
TEST_F(ContactTest, AgentPhotoThatCannotBeDrawnLeavesItsPlaceEmpty) {
  using namespace std::string_literals;
  Badge(120, 60);
  AgentPhoto(300, 400);
  const RgbImage with_photo = DrawBlock(kJohn);
  const std::string path = settings().AppPath + "agents/jdoe.jpg";
  ASSERT_EQ(std::remove(path.c_str()), 0);
  const RgbImage without_photo = DrawBlock(kJohn);
  ASSERT_EQ(ErrorLog(), "");
  ASSERT_FALSE(with_photo.pixels == without_photo.pixels);
  const std::string photo = MakePhotoJpeg(600, 800);
  const std::string huge = WithClaimedSize(photo, 60000, 60000);
  ASSERT_NE(huge, photo);
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"cut short", photo.substr(0, photo.size() / 2), "cut short"},
      {"not a picture", "not a picture", "not a picture of a known format"},
      {"a PNG named .jpg", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "a PNG picture, not JPEG, GIF or BMP"},
      {"absurd dimensions", huge, "dimensions 60000 x 60000 over the limit of 40000000 pixels"},
      {"empty", "", "empty file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((settings().AppPath + "flyermill.err.log").c_str());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const RgbImage page = DrawBlock(kJohn);
    EXPECT_EQ(colour_after, kBlack);
    EXPECT_TRUE(page.pixels == without_photo.pixels);
    std::string log = ErrorLog();
    log = log.substr(log.find(":\t") + 2);
    EXPECT_EQ(log,
              "Invalid picture: " + path + " (" + c.reason + ") [listing 24680, agent photo]\r\n");
  }
}

// The site's own badge is not a photo: a broken one ends the drawing, with the font put back.
TEST_F(ContactTest, BrokenBadgeEndsTheDrawing) {
  AgentPhoto(300, 400);
  std::ofstream(settings().AppPath + "realtor02.gif") << "GIF89a broken";
  std::unique_ptr<TemplateFrame> frame = Frame("02");
  std::unique_ptr<Font> mine = CreatePointFont(frame->canvas, 10, "Arial", false, false);
  frame->canvas.SelectObject(mine.get());
  try {
    ListingSheet sheet;
    sheet.key = kAgentListing;
    sheet.shows_agent = true;
    sheet.contact = Contact02{true, "", kJohn};
    frame->DrawContact(sheet);
    ADD_FAILURE() << "drawn";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrInvalidPicture);
  }
  EXPECT_EQ(frame->canvas.selected_font(), mine.get());
  frame->canvas.SelectObject(nullptr);
}

// A phone's portrait photo, stored as landscape pixels with an EXIF orientation, stands upright
// in the block and is scaled as a portrait: 255 x 340 ending at x 389.
TEST_F(ContactTest, AgentPhotoIsDrawnUprightAsItsOrientationSays) {
  // 400 x 300 stored: the left 80 columns red, the rest grey, so that after a quarter turn
  // clockwise the red lies along the top.
  const std::string stored = EncodeTestJpeg(400, 300, 100, false, [](int, uint8_t* row) {
    for (int x = 0; x < 400; ++x) {
      const bool red = x < 80;
      row[x * 3] = red ? 255 : 128;
      row[x * 3 + 1] = row[x * 3 + 2] = red ? 0 : 128;
    }
  });
  std::ofstream(settings().AppPath + "agents/jdoe.jpg", std::ios::binary)
      << WithExifOrientation(stored, 6, true);
  const RgbImage page = DrawBlock(kJohn);
  EXPECT_EQ(InkBox(page, 0, 0, 450, kPageHeight), (Box{134, 2776, 389, 3116}));
  auto red_at = [&](int x, int y) {
    const uint8_t* p = page.at(x, y);
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  };
  // The red fifth of the photo is its top 68 rows now, across its whole width.
  EXPECT_TRUE(red_at(140, 2790));
  EXPECT_TRUE(red_at(380, 2790));
  EXPECT_FALSE(red_at(260, 2900));
  EXPECT_FALSE(red_at(140, 3100));
  EXPECT_EQ(ErrorLog().find("Invalid picture"), std::string::npos);
}

// A username is a file name in the photo folder, never a path out of it.
TEST_F(ContactTest, UsernameCannotReachOutOfThePhotoFolder) {
  AgentPhoto(300, 400, "../outside");
  ASSERT_TRUE(IsOrdinaryFile(settings().AppPath + "agents/../outside.jpg"));
  Badge(10, 10);
  RgbImage page = DrawBlock({"John Doe", "847-555-0131", "847-555-0132", "../outside"});
  EXPECT_TRUE(ColourBox(page, kPhotoColour).empty()) << "no photo";
  EXPECT_EQ(ColourBox(page, kBadgeColour).right, 910) << "the badge still";
  EXPECT_EQ(ErrorLog(), "");
}

// The seller sentence: centred at y 2570 in layout 02's grey; an empty one is not drawn.
TEST_F(ContactTest, SellerSentenceOfLayout02) {
  const std::string texts[] = {
      "Contact Seller, Mary Major for more info: " + kMaryPhones,
      "Contact Seller, Lee Listing for more info: 847-555-0121",
      "Contact Seller, Sam Seller",
      "Contact Seller, Sam Seller for more info: 217-555-0104",
      "Contact Seller for more info: 217-555-0104",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TextLine line{text, kBlockFont, kCentre - Measure(kBlockFont, text).cx / 2, 2570, kGrey};
    ExpectLinesDrawn(DrawSentence(text),
                     text.empty() ? std::vector<TextLine>{} : std::vector<TextLine>{line});
    EXPECT_EQ(colour_after, kGrey);
  }
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
}  // namespace fm
