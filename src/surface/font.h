// Fonts by face name through fontconfig and FreeType, with the metrics a GDI font reports: the cell
// height is the Windows ascent plus descent (OS/2 usWinAscent + usWinDescent, scaled), advances
// are whole hinted pixels, and there is no kerning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/image.h"

namespace fm {

// Where fonts come from besides the system's, told once at start-up before the first font: the
// program folder, whose "fonts/" is searched first (a site's licensed faces), and the temporary
// folder, which holds fontconfig's cache of that folder and the answers kept for the next run.
// Folders end in "/"; empty ones are not used.
void SetFontFolders(const std::string& programFolder, const std::string& tempFolder);

class Font {
 public:
  // A font of `face` (a family name; aliases such as "Arial", "Times New Roman", "Myriad Pro"
  // resolve as the font set up says), `height` in pixels (negative: the em size, i.e. character
  // height; positive: the cell height; 0: 16 pixels of cell), `weight` 400 or 700 (600 and more
  // is bold) and `italic`. A style the family lacks is synthesized. Throws RunError when no font
  // file at all can be loaded.
  static std::unique_ptr<Font> Create(const std::string& face, int32_t height, int32_t weight,
                                      bool italic);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int32_t ascent() const { return ascent_; }
  int32_t descent() const { return descent_; }
  int32_t cell_height() const { return ascent_ + descent_; }
  int32_t em_pixels() const { return em_pixels_; }
  const std::string& file() const { return file_; }      // the font file drawn with
  const std::string& family() const { return family_; }  // its family name
  bool synthetic_bold() const { return synthetic_bold_; }
  bool synthetic_italic() const { return synthetic_italic_; }

  // Texts are read as UTF-8, a character at a time (NextCharacter: a byte that starts no
  // well-formed sequence is one Windows-1252 character). A character the face lacks is drawn
  // from the first font in fontconfig's order for the same family and style that has it (the
  // program folder's fonts/ included), at the same size and styled alike, on this font's
  // baseline and with that glyph's advance; the cell (ascent, descent) stays this face's. Only
  // a character no installed font has draws this face's missing-glyph shape, and so do control
  // characters. fontconfig is asked only for characters the face lacks.

  // Sum of the whole-pixel advances of a text.
  int32_t TextWidth(std::string_view text) const;
  // Draws a text with the cell's top-left corner at (x, y), blending anti-aliased glyphs in
  // `colour`; clipped to the picture. Characters go left to right in stored order, one glyph
  // each, without kerning, shaping or reordering.
  void Draw(RgbImage& image, int x, int y, std::string_view text, Colour colour) const;
  // The font file a character is drawn from: file() or the one it falls back to.
  const std::string& FileOf(char32_t code_point) const;

  struct Impl;

 private:
  Font() = default;
  std::shared_ptr<Impl> impl_;  // shared by every font of the same face, size and style
  std::string file_;
  std::string family_;
  int32_t em_pixels_ = 0;
  int32_t ascent_ = 0;
  int32_t descent_ = 0;
  bool synthetic_bold_ = false;
  bool synthetic_italic_ = false;
};

// The font a fresh canvas holds: a plain sans of 16 pixels of cell, standing in for the screen's
// system font. Lives for the whole process.
const Font* DefaultFont();

// For a long-lived worker, at the start of each request, when no font is in use: when a font file
// a kept face was loaded from, or the program folder's fonts/, has changed (device, inode, size,
// modification time), forgets every face, sized face and fontconfig answer of this process, so
// the request finds its fonts afresh. True when it did.
bool RefreshKeptFonts();

// The font file that a face name, weight and italic flag resolve to (for checks and logs).
std::string ResolveFontFile(const std::string& face, int32_t weight, bool italic);

// The family of the font a face name, weight and italic flag resolve to (the one drawn with);
// empty when none.
std::string ResolveFontFamily(const std::string& face, int32_t weight, bool italic);

// The families that stand for `face` by design: the face itself, then the stand-ins the built-in
// aliases put right after it.
std::vector<std::string> IntendedFamilies(const std::string& face);

// Family names as fontconfig compares them: without regard to letter case and blanks.
bool SameFamily(std::string_view a, std::string_view b);

// Whether this process has started fontconfig (for tests of the answers kept between runs).
bool FontconfigStartedForTesting();

}  // namespace fm
