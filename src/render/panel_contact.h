// The contact panel: whom the reader of the brochure should call (the choice of variant and the
// texts come from src/listing). Each layout draws it its own way: a centred line, or a block
// with photo, name, phones, wordmark and badge (or the seller's sentence).
#pragma once

#include <cstdint>

#include "render/page.h"

namespace fm {

struct ContactStyle;
using ContactDrawer = void (*)(Page& page, const ContactStyle& style);

struct ContactStyle {
  ContactDrawer draw;
  const char* face;
  int32_t points;
  int32_t line_y;  // the centred line: the contact line, or the seller's sentence
  // The room of the centred line: centred between these edges, drawn smaller or shortened when
  // it would pass them.
  int32_t line_left;
  int32_t line_right;
  // The agent block: texts from block_top at text_x, fitted to the column up to text_right, the
  // photo scaled to photo_height and ending at photo_right, the badge at badge_x on the
  // wordmark's line.
  int32_t block_top;
  int32_t text_x;
  int32_t text_right;
  int32_t photo_right;
  int32_t photo_height;
  int32_t badge_x;
};

// One centred line: the account's name and phones, or the listing's own contact.
void DrawContactLine(Page& page, const ContactStyle& style);
// The agent block, or the seller's sentence when the listing shows no agent.
void DrawContactBlock(Page& page, const ContactStyle& style);
// The badge the agent block draws beside its wordmark: a file name in the program folder.
const char* AgentBadgeFile();

// True when the page's listing shows its agent (flags, or the request's options, as the sheet
// read them), which also moves the QR code and hides the logo.
bool ShowAgentInfo(const Page& page);

}  // namespace fm
