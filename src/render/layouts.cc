// The registry of layouts: each layout's whole table, side by side, found by its name.
#include <algorithm>

#include "render/layout.h"

namespace fm {

namespace {

// The smallest size a feature list steps down to: 28 points of the 96-dpi measure the layouts
// use, 37 pixels on the 300-dpi page, about 9 points when printed, still easily read.
constexpr int32_t kFeatureFloorPoints = 28;

// Where the art leaves room for a line of text (pages are 2550 pixels wide). Layout 01 frames
// the page 38 pixels in, layout 02 sets its photos 49 in: texts keep 52 pixels from either edge.
constexpr int32_t kPageLeftMargin = 52;
constexpr int32_t kPageRightMargin = 2550 - 52;
// The facts column runs from its x to the page's right margin (both layouts' panel ends there).
constexpr int32_t kFactsColumnRight = kPageRightMargin;
// Layout 02's header band: its slanted dark corner begins at x 1820 at the band's foot.
constexpr int32_t kHeaderBandRight = 1800;
// Layout 02's footer: the captions of a code on the left end before the logo at 1358; with the
// agent's block (no logo), its texts end at 1180 and the captions of the code on the right begin
// at 1200.
constexpr int32_t kLogoLeftGap = 1340;
constexpr int32_t kAgentTextRight = 1180;
constexpr int32_t kAgentCaptionsLeft = 1200;

constexpr Colour kBlack = RGB(0, 0, 0);
constexpr Colour kWhite = RGB(255, 255, 255);
// Layout 02's grey of the facts' lower lines, the contact texts and the captions.
constexpr Colour kGrey02 = RGB(77, 77, 77);

LayoutTable Layout01() {
  return {
      .name = "01",
      .background = "template01.jpg",
      .missing_background = "Image Missing: .\\template01.jpg",
      .target_suffix = "-01.jpg",
      .feature_rule = FeatureRule::kFileOrder,
      // The heading is drawn even over an empty list; the photos come last, below the features
      // whose list may move them down.
      .order = {{Panel::kFeatures, RunsWhen::kAlways},
                {Panel::kListingFacts, RunsWhen::kAlways},
                {Panel::kNetworkInfo, RunsWhen::kNetworkShown},
                {Panel::kContact, RunsWhen::kAlways},
                {Panel::kAddress, RunsWhen::kAlways},
                {Panel::kWebAddress, RunsWhen::kAlways},
                {Panel::kQrCode, RunsWhen::kAlways},
                {Panel::kPhotos, RunsWhen::kAlways}},
      .features =
          {
              .heading_kind = HeadingKind::kPicture,
              .heading = "features.gif",
              .missing_heading = "Image Missing: .\\features.gif",
              .heading_x = 950,
              .heading_top = 900,
              .banner = {.column = "", .face = "", .points = 0, .colour = kBlack, .x = 0},
              .heading_gap = 20,
              .arrow = "arrow.gif",
              .missing_arrow = "Image Missing: .\\arrow.gif",
              .bullet_x = 1000,
              .bullet_drop = 16,
              .bullet_room = 1.5,
              .feature_face = "Times New Roman",
              .feature_points = 48,
              .feature_colour = kBlack,
              .right_margin = kPageLeftMargin,
              // The lower photos move down under a long list, as far as the address line; the
              // list keeps their gap above it.
              .list_bottom = 2570 - 50,
              .floor_points = kFeatureFloorPoints,
              // The bottom row (1900 to 2570) keeps at least half its height.
              .keeps_photos_above = 2570 - (2570 - 1900) / 2 - 50,
          },
      .photos =
          {
              .boxes = PhotoBoxesRule::kBelowFeatures,
              .large = {.left = 980, .top = 70, .right = 1750, .bottom = 800},
              .medium = {.left = 52, .top = 910, .right = 930, .bottom = 0},
              .row_highest_top = 1900,
              .row_below_features = 50,
              .row_bottom = 2570,
              .row_margin = 52,
              .row_gap = 30,
              .medium_above_row = 30,
          },
      .facts =
          {
              .face = "Times New Roman",
              .points = 48,
              .x = 1800,
              .right = kFactsColumnRight,
              .top = 200,
              .price_colour = kBlack,
              .second_line = SecondLine::kPlace,
              .place_colour = kBlack,
              .for_sale = "",
              .for_rent = "",
              .sale_or_rent_colour = kBlack,
              .sale_or_rent_gap = 0,
              .lower_lines_italic = false,
              .lower_colour = kBlack,
          },
      .address =
          {
              .face = "Times New Roman",
              .points = 42,
              .colour = kBlack,
              .form = AddressForm::kStreet,
              .align = LineAlign::kCentred,
              .left = kPageLeftMargin,
              .right = kPageRightMargin,
              .y = 2580,
          },
      .contact =
          {
              .form = ContactForm::kLine,
              .face = "Times New Roman",
              .points = 48,
              .line_colour = kBlack,
              .line_y = 2770,
              .line_left = kPageLeftMargin,
              .line_right = kPageRightMargin,
              .block_top = 0,
              .text_x = 0,
              .text_right = 0,
              .photo_right = 0,
              .photo_height = 0,
              .badge_x = 0,
              .block_colour = kBlack,
              .agent_title = "",
              .wordmark_head = "",
              .wordmark_head_colour = kBlack,
              .wordmark_tail = "",
              .wordmark_tail_colour = kBlack,
              .badge = "",
              .missing_badge = "",
          },
      .qr =
          {
              .size = 150,
              .request = "/chart?chs=150x150&cht=qr&chld=|0&chl=",
              .left = 0,
              .agent_left = 0,
              .top = 0,
              .module_colour = kBlack,
              .captions = std::nullopt,
          },
      .network =
          {
              .face = "Times New Roman",
              .address_points = 48,
              .address_colour = kBlack,
              .address_y = 3110,
              .address_gap = 70,
              .bullet = "\u2022",
              .bullet_points = 72,
              .bullet_y = 3095,
              .bullet_gap = 20,
              .bullet_colour = RGB(255, 102, 0),
              .company_face = "Arial",
              .company_points = 72,
              .company_colour = kBlack,
              .company_y = 2880,
              .left = kPageLeftMargin,
              .right = kPageRightMargin,
          },
      .web_address =
          {
              .face = "Arial",
              .points = 48,
              // The cream panel's width, centred on its heading.
              .column_left = 52,
              .column_width = 856,
              .y = 585,
              .colour = RGB(40, 144, 58),
          },
      .logo = {.file = "", .missing = "", .x = 0, .y = 0},
  };
}

LayoutTable Layout02() {
  return {
      .name = "02",
      .background = "template02.jpg",
      .missing_background = "Image Missing: .\\template02.jpg",
      .target_suffix = "-02.jpg",
      .feature_rule = FeatureRule::kNumbered,
      // No feature block without features; the photos stand where they stand, drawn last.
      .order = {{Panel::kFeatures, RunsWhen::kFeaturesListed},
                {Panel::kListingFacts, RunsWhen::kAlways},
                {Panel::kContact, RunsWhen::kAlways},
                {Panel::kAddress, RunsWhen::kAlways},
                {Panel::kLogo, RunsWhen::kAlways},
                {Panel::kQrCode, RunsWhen::kAlways},
                {Panel::kPhotos, RunsWhen::kAlways}},
      .features =
          {
              .heading_kind = HeadingKind::kBanner,
              .heading = "features02.gif",
              .missing_heading = "Image Missing: .\\features02.gif",
              .heading_x = 888,
              .heading_top = 1248,
              .banner = {.column = "showcase_banner",
                         .face = "Myriad Pro Cond",
                         .points = 54,
                         .colour = kBlack,
                         .x = 923},
              .heading_gap = 20,
              .arrow = "arrow02.gif",
              .missing_arrow = "Image Missing: .\\arrow02.gif",
              .bullet_x = 928,
              .bullet_drop = 16,
              .bullet_room = 1.5,
              .feature_face = "Myriad Pro",
              .feature_points = 48,
              .feature_colour = kBlack,
              .right_margin = kPageLeftMargin,
              .list_bottom = 1945,  // the photo row's top
              .floor_points = kFeatureFloorPoints,
              .keeps_photos_above = 0,
          },
      .photos =
          {
              .boxes = PhotoBoxesRule::kFixed,
              .large = {.left = 49, .top = 190, .right = 1720, .bottom = 1155},
              .medium = {.left = 49, .top = 1256, .right = 892, .bottom = 1824},
              .row_highest_top = 1945,
              .row_below_features = 0,
              .row_bottom = 2464,
              .row_margin = 52,
              .row_gap = 30,
              .medium_above_row = 0,
          },
      .facts =
          {
              .face = "Myriad Pro",
              .points = 48,
              .x = 1800,
              .right = kFactsColumnRight,
              .top = 200,
              .price_colour = RGB(7, 77, 129),
              .second_line = SecondLine::kSaleOrRent,
              .place_colour = kBlack,
              .for_sale = "For Sale",
              .for_rent = "For Rent",
              .sale_or_rent_colour = kBlack,
              .sale_or_rent_gap = 80,
              .lower_lines_italic = true,
              .lower_colour = kGrey02,
          },
      .address =
          {
              .face = "Myriad Pro",
              .points = 48,
              .colour = kWhite,
              .form = AddressForm::kFull,
              .align = LineAlign::kLeft,
              .left = 57,
              .right = kHeaderBandRight,
              .y = 23,
          },
      .contact =
          {
              .form = ContactForm::kBlock,
              .face = "Myriad Pro",
              .points = 48,
              .line_colour = kGrey02,
              .line_y = 2570,
              .line_left = kPageLeftMargin,
              .line_right = kPageRightMargin,
              .block_top = 2776,
              .text_x = 500,
              .text_right = kAgentTextRight,
              .photo_right = 389,
              .photo_height = 340,
              .badge_x = 900,
              .block_colour = kGrey02,
              .agent_title = "Listing Broker",
              .wordmark_head = "ZEL",
              .wordmark_head_colour = RGB(7, 77, 128),
              .wordmark_tail = "morin",
              .wordmark_tail_colour = kBlack,
              .badge = "realtor02.gif",
              .missing_badge = "Image Missing: .\\realtor02.gif",
          },
      .qr =
          {
              .size = 340,
              .request = "/chart?chs=340x340&cht=qr&chld=|0&chl=",
              .left = 49,
              .agent_left = 2100,
              .top = 2776,
              .module_colour = RGB(15, 71, 115),
              .captions = QrCaptions{.face = "Myriad Pro",
                                     .points = 48,
                                     .colour = kGrey02,
                                     .top = 2890,
                                     .left = 440,
                                     .right_edge = kLogoLeftGap,
                                     .agent_left_edge = kAgentCaptionsLeft,
                                     .agent_right_edge = 2085,
                                     .scan = "Scan here",
                                     .visit = "or visit",
                                     .number = "Enter MLS #"},
          },
      .network = {},
      .web_address = {},
      .logo = {.file = "logo02.jpg",
               .missing = "Image Missing: .\\logo02.jpg",
               .x = 1358,
               .y = 2861},
  };
}

}  // namespace

const std::vector<LayoutTable>& AllLayouts() {
  // Made once per process, on first use; a worker keeps them for every request.
  static const std::vector<LayoutTable> layouts = {Layout01(), Layout02()};
  return layouts;
}

const LayoutTable* FindLayout(std::string_view name) {
  for (const LayoutTable& table : AllLayouts()) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

bool StepRuns(const Step& step, const DrawOptions& options, bool features_listed) {
  switch (step.when) {
    case RunsWhen::kAlways:
      return true;
    case RunsWhen::kFeaturesListed:
      return features_listed;
    case RunsWhen::kNetworkShown:
      return !options.supressNetworkInfo;
  }
  return false;
}

bool DrawsPanel(const LayoutTable& table, Panel panel) {
  return std::any_of(table.order.begin(), table.order.end(),
                     [panel](const Step& step) { return step.panel == panel; });
}

std::vector<FaceAsked> FacesAsked(const LayoutTable& t) {
  std::vector<FaceAsked> faces;
  const auto ask = [&faces](const std::string& face, bool bold, bool italic) {
    if (face.empty()) return;
    const FaceAsked asked{face, bold, italic};
    if (std::find(faces.begin(), faces.end(), asked) == faces.end()) faces.push_back(asked);
  };
  const auto draws = [&t](Panel panel) { return DrawsPanel(t, panel); };
  // The styles each panel's drawing picks (panel_*.cc).
  if (draws(Panel::kFeatures)) {
    if (t.features.heading_kind == HeadingKind::kBanner) ask(t.features.banner.face, true, false);
    ask(t.features.feature_face, false, false);
  }
  if (draws(Panel::kListingFacts)) {
    ask(t.facts.face, true, false);  // the price
    if (t.facts.second_line == SecondLine::kSaleOrRent) ask(t.facts.face, false, false);
    if (t.facts.second_line == SecondLine::kPlace) ask(t.facts.face, false, true);
    ask(t.facts.face, false, t.facts.lower_lines_italic);
  }
  if (draws(Panel::kNetworkInfo)) {
    ask(t.network.face, true, true);    // the address line
    ask(t.network.face, false, false);  // its bullets
    ask(t.network.company_face, true, false);
  }
  if (draws(Panel::kContact)) {
    ask(t.contact.face, false, false);
    if (t.contact.form == ContactForm::kBlock) {
      ask(t.contact.face, true, true);  // the wordmark
      ask(t.contact.face, true, false);
    }
  }
  if (draws(Panel::kAddress)) ask(t.address.face, true, false);
  if (draws(Panel::kWebAddress)) ask(t.web_address.face, false, false);
  if (draws(Panel::kQrCode) && t.qr.captions) ask(t.qr.captions->face, false, false);
  return faces;
}

std::vector<std::string> PicturesLoaded(const LayoutTable& t) {
  std::vector<std::string> files = {t.background};
  if (DrawsPanel(t, Panel::kFeatures)) {
    files.push_back(t.features.heading);
    files.push_back(t.features.arrow);
  }
  if (DrawsPanel(t, Panel::kLogo)) files.push_back(t.logo.file);
  if (DrawsPanel(t, Panel::kContact) && t.contact.form == ContactForm::kBlock) {
    files.push_back(t.contact.badge);
  }
  return files;
}

}  // namespace fm
