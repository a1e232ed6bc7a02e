// The contact panel: whom the reader of the brochure should call (the choice of variant and the
// texts come from src/listing). Each layout draws it its own way: a centred line, or a block
// with photo, name, phones, wordmark and badge (or the seller's sentence).
#pragma once

#include <cstdint>
#include <string>

#include "surface/canvas.h"
#include "render/page.h"

namespace fm {

// How the contact is drawn.
enum class ContactForm {
  kLine,   // line: one centred line, the account's name and phones or the listing's own contact
  kBlock,  // block: the agent block (photo, name, title, phones, wordmark and badge), or the
           // seller's sentence on the centred line when the listing shows no agent
};

struct ContactStyle {
  ContactForm form;
  std::string face;
  int32_t points;
  Colour line_colour;  // the centred line: the contact line, or the seller's sentence
  int32_t line_y;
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
  Colour block_colour;      // name, title and phones
  std::string agent_title;  // under the agent's name
  // The wordmark below the texts: its head in bold italic, its tail in bold, each in its colour.
  std::string wordmark_head;
  Colour wordmark_head_colour;
  std::string wordmark_tail;
  Colour wordmark_tail_colour;
  std::string badge;  // beside the wordmark, in the program folder
  std::string missing_badge;
};

// Draws the contact in the style's form.
void DrawContact(Page& page, const ContactStyle& style);

// True when the page's listing shows its agent (flags, or the request's options, as the sheet
// read them), which also moves the QR code and hides the logo.
bool ShowAgentInfo(const Page& page);

}  // namespace fm
