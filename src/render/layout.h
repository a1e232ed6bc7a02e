// What makes a layout what it is, in one table per layout: its name, background and output name,
// the feature rule of its data file, the order of its steps and when each runs, and every
// panel's style (positions, faces, sizes, gaps, colours, texts, photo boxes). Where the layouts
// differ in logic, the table names the variant its panel runs (an enum whose values a layout
// file spells as the comment beside each says). The tables are found by name in one registry
// (layouts.cc); nothing else decides what a layout looks like.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/brochure_data.h"
#include "render/draw_options.h"
#include "render/panel_address.h"
#include "render/panel_contact.h"
#include "render/panel_facts.h"
#include "render/panel_features.h"
#include "render/panel_network.h"
#include "render/panel_photos.h"
#include "render/panel_qr.h"

namespace fm {

// The steps of a drawing, named by what they draw.
enum class Panel {
  kFeatures,      // features: the feature block (heading and list)
  kListingFacts,  // listing_facts
  kNetworkInfo,   // network_info
  kContact,       // contact
  kAddress,       // address
  kWebAddress,    // web_address
  kLogo,          // logo
  kQrCode,        // qr_code
  kPhotos,        // photos: the listing photos the data file puts in boxes
};

// When a step runs.
enum class RunsWhen {
  kAlways,          // always
  kFeaturesListed,  // features_listed: the data file gives at least one feature
  kNetworkShown,    // network_shown: the request does not hide the network details
};

struct Step {
  Panel panel;
  RunsWhen when;
  bool operator==(const Step&) const = default;
};

struct LayoutTable {
  std::string name;                // "01", "02": what the registry finds it by
  std::string background;          // file name in the program folder
  std::string missing_background;  // error-log message when it is absent
  std::string target_suffix;       // appended to the brochure name less its extension
  FeatureRule feature_rule;
  std::vector<Step> order;  // the drawing order; a panel it does not name is not drawn
  FeaturesStyle features;
  PhotoStyle photos;
  FactsStyle facts;
  AddressStyle address;
  ContactStyle contact;
  QrStyle qr;
  NetworkStyle network;
  WebAddressStyle web_address;
  LogoStyle logo;
};

// The layout of that name, or nullptr when there is none.
const LayoutTable* FindLayout(std::string_view name);

// Every layout of the registry, in the order of their names.
const std::vector<LayoutTable>& AllLayouts();

// Whether a step runs for a request of these options and a data file that does or does not list
// features.
bool StepRuns(const Step& step, const DrawOptions& options, bool features_listed);

// Whether the layout's order names the panel.
bool DrawsPanel(const LayoutTable& table, Panel panel);

// A face and style a layout draws with.
struct FaceAsked {
  std::string face;
  bool bold = false;
  bool italic = false;
  bool operator==(const FaceAsked&) const = default;
};

// Every face and style the layout's panels ask for, each once, in the order of its table.
std::vector<FaceAsked> FacesAsked(const LayoutTable& table);

// The file names, in the program folder, of the pictures the layout loads: its background,
// feature heading and bullet, logo, and the agent block's badge.
std::vector<std::string> PicturesLoaded(const LayoutTable& table);

}  // namespace fm
