// What makes a layout what it is, in one table per layout: its background and output name, the
// feature rule of its data file, the order of its panels, and every panel's style (positions,
// faces, sizes, colours, captions, photo boxes). Where the layouts differ in logic, the table
// names the function its panel runs. The two tables stand side by side in layouts.cc.
#pragma once

#include <string>
#include <vector>

#include "render/brochure_data.h"
#include "render/panel_address.h"
#include "render/panel_contact.h"
#include "render/panel_facts.h"
#include "render/panel_features.h"
#include "render/panel_network.h"
#include "render/panel_photos.h"
#include "render/panel_qr.h"

namespace fm {

enum class Layout { k01, k02 };

// The panels that follow the features, named by what they draw.
enum class Panel { kListingFacts, kNetworkInfo, kContact, kAddress, kWebAddress, kLogo, kQrCode };

struct LayoutTable {
  Layout layout;
  const char* background;          // file name in the program folder
  const char* missing_background;  // error-log message when it is absent
  const char* target_suffix;       // appended to the brochure name less its extension
  FeatureRule feature_rule;
  bool features_need_entries;  // the feature block is drawn only with a non-empty feature list
  std::vector<Panel> panels;   // drawing order after the features (kNetworkInfo is skipped
                               // when the request hides the network details)
  FeaturesStyle features;
  PhotoStyle photos;
  FactsStyle facts;
  AddressStyle address;
  ContactStyle contact;
  QrStyle qr;
  NetworkStyle network;  // the panels this layout's order does not name are not drawn
  WebAddressStyle web_address;
  LogoStyle logo;
};

const LayoutTable& LayoutOf(Layout layout);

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
