#include "surface/font.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include "base/run_error.h"
#include "base/text.h"
#include "surface/canvas.h"

namespace fm {
namespace {

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(FontTest, FaceNamesResolveToTheirStandIns) {
  struct Case {
    const char* face;
    int32_t weight;
    bool italic;
    const char* file;
  } const cases[] = {
      {"Times New Roman", 400, false, "LiberationSerif-Regular.ttf"},
      {"Times New Roman", 700, true, "LiberationSerif-BoldItalic.ttf"},
      {"Arial", 400, false, "LiberationSans-Regular.ttf"},
      {"Arial", 700, false, "LiberationSans-Bold.ttf"},
      {"Myriad Pro", 400, false, "PTS55F.ttf"},
      {"Myriad Pro", 700, false, "PTS75F.ttf"},
      {"Myriad Pro", 400, true, "PTS56F.ttf"},
      {"Myriad Pro Cond", 400, false, "PTN57F.ttf"},
      {"Myriad Pro Cond", 700, false, "PTN77F.ttf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileName(ResolveFontFile(c.face, c.weight, c.italic)), c.file) << c.face;
    auto font = Font::Create(c.face, -64, c.weight, c.italic);
    EXPECT_EQ(FileName(font->file()), c.file);
    EXPECT_FALSE(font->synthetic_bold());
    EXPECT_FALSE(font->synthetic_italic());
  }
}

TEST(FontTest, EachFaceIsMeantAsItselfOrItsBuiltInStandIn) {
  using Families = std::vector<std::string>;
  EXPECT_EQ(IntendedFamilies("Myriad Pro"), (Families{"Myriad Pro", "PT Sans"}));
  EXPECT_EQ(IntendedFamilies("myriadpro cond"), (Families{"myriadpro cond", "PT Sans Narrow"}));
  EXPECT_EQ(IntendedFamilies("Times New Roman"), (Families{"Times New Roman", "Liberation Serif"}));
  EXPECT_EQ(IntendedFamilies("Arial"), (Families{"Arial", "Liberation Sans"}));
  EXPECT_EQ(IntendedFamilies("Verdana"), (Families{"Verdana"}));
  // The family each resolves to here (the stand-ins installed) is one of them.
  for (const char* face : {"Myriad Pro", "Myriad Pro Cond", "Times New Roman", "Arial"}) {
    const Families intended = IntendedFamilies(face);
    EXPECT_TRUE(SameFamily(ResolveFontFamily(face, 700, true), intended.back())) << face;
  }
  EXPECT_FALSE(SameFamily("PT Sans", "PT Sans Narrow"));
}

TEST(FontTest, MissingStylesAreSynthesized) {
  // PT Sans Narrow has no italic; this DejaVu family has no bold.
  auto italic = Font::Create("Myriad Pro Cond", -64, 400, true);
  EXPECT_EQ(FileName(italic->file()), "PTN57F.ttf");
  EXPECT_TRUE(italic->synthetic_italic());
  auto bold = Font::Create("DejaVu Math TeX Gyre", -64, 700, false);
  ASSERT_EQ(bold->family(), "DejaVu Math TeX Gyre");
  EXPECT_TRUE(bold->synthetic_bold());
  auto regular = Font::Create("DejaVu Math TeX Gyre", -64, 400, false);
  EXPECT_GT(bold->TextWidth("Heading"), regular->TextWidth("Heading"));

  // Slanted ink leans right: the top rows of an "I" sit further right than its foot.
  auto upright = Font::Create("Myriad Pro Cond", -64, 400, false);
  auto ink_x = [](const Font& f, int row_in_cell) {
    RgbImage image(60, 80, 255);
    f.Draw(image, 10, 0, "I", RGB(0, 0, 0));
    int sum = 0, count = 0;
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, row_in_cell)[0] < 128) sum += x, ++count;
    }
    return count ? sum / count : -1;
  };
  const int foot = italic->ascent() - 2, top = italic->ascent() - 40;
  EXPECT_EQ(ink_x(*upright, foot), ink_x(*upright, top));
  EXPECT_GT(ink_x(*italic, top), ink_x(*italic, foot) + 5);
}

TEST(FontTest, FontsOfOneFaceSizeAndStyleDrawAlike) {
  auto draw = [](const Font& f) {
    RgbImage image(400, 90, 255);
    f.Draw(image, 5, 5, "Shared glyphs", RGB(0, 0, 0));
    return image.pixels;
  };
  auto first = Font::Create("Myriad Pro Cond", -56, 400, false);
  const auto drawn = draw(*first);
  auto second = Font::Create("Myriad Pro Cond", -56, 400, false);
  first.reset();  // the second outlives the first, and keeps what they share
  EXPECT_EQ(draw(*second), drawn);
  // The same face file made oblique or bold, or at another size, is not drawn as the plain one.
  const struct {
    int height, weight;
    bool italic;
  } others[] = {{-56, 400, true}, {-56, 700, false}, {-57, 400, false}};
  for (const auto& o : others) {
    auto other = Font::Create("Myriad Pro Cond", o.height, o.weight, o.italic);
    EXPECT_NE(draw(*other), drawn) << o.height << " " << o.weight << " " << o.italic;
  }
}

TEST(FontTest, CellHeightComesFromTheWindowsMetrics) {
  // usWinAscent / usWinDescent per 2048 units: Liberation Serif 1825 / 443, Liberation Sans
  // 1854 / 434. At a 64-pixel em: 57.03 + 13.84 and 57.94 + 13.56, each rounded.
  auto serif = Font::Create("Times New Roman", -64, 400, false);
  EXPECT_EQ(serif->em_pixels(), 64);
  EXPECT_EQ(serif->ascent(), 57);
  EXPECT_EQ(serif->descent(), 14);
  auto sans = Font::Create("Arial", -64, 400, false);
  EXPECT_EQ(sans->ascent(), 58);
  EXPECT_EQ(sans->cell_height(), 72);
  // A positive height asks for the cell.
  auto cell = Font::Create("Arial", 72, 400, false);
  EXPECT_EQ(cell->cell_height(), 72);
  EXPECT_EQ(cell->em_pixels(), 64);
}

TEST(FontTest, WidthIsTheSumOfWholeAdvancesWithoutKerning) {
  auto font = Font::Create("Times New Roman", -64, 400, false);
  EXPECT_EQ(font->TextWidth(""), 0);
  EXPECT_EQ(font->TextWidth("AV"), font->TextWidth("A") + font->TextWidth("V"));
  EXPECT_EQ(font->TextWidth("Hello world"),
            font->TextWidth("Hello") + font->TextWidth(" ") + font->TextWidth("world"));
  EXPECT_GT(font->TextWidth("W"), font->TextWidth("i"));
}

// Bounds of the pixels that differ from white.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Ink InkOf(const Canvas& canvas) {
  Ink ink;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      if (canvas.GetPixel(x, y) != RGB(255, 255, 255)) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}

TEST(FontTest, DrawnInkAgreesWithTheMeasuredExtent) {
  for (const char* face : {"Times New Roman", "Arial", "Myriad Pro", "Myriad Pro Cond"}) {
    auto font = Font::Create(face, -64, 400, false);
    Canvas canvas(800, 200);
    canvas.SelectObject(font.get());
    const std::string text = "Hampton Bay, NY";
    const Size size = canvas.GetTextExtentPoint32A(text);
    EXPECT_EQ(size.cx, font->TextWidth(text));
    EXPECT_EQ(size.cy, font->cell_height());
    canvas.TextOutA(40, 30, text);
    const Ink ink = InkOf(canvas);
    // Side bearings are a few pixels at most; nothing lands outside the cell.
    EXPECT_GE(ink.left, 40) << face;
    EXPECT_LE(ink.left, 40 + 6) << face;
    EXPECT_LT(ink.right, 40 + size.cx + 2) << face;
    EXPECT_GE(ink.right, 40 + size.cx - 8) << face;
    EXPECT_GE(ink.top, 30) << face;
    EXPECT_LT(ink.bottom, 30 + size.cy) << face;
    EXPECT_GT(ink.bottom, 30 + font->ascent() - 2) << face;  // the comma and "y" descend
  }
}

TEST(FontTest, GlyphsBlendInTheTextColourAndLeaveTheBackground) {
  auto font = Font::Create("Arial", -48, 700, false);
  Canvas canvas(300, 80);
  // A striped background shows any pixel the text touches outside its glyphs.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x)
      canvas.SetPixel(x, y, (x / 3) % 2 ? RGB(0, 0, 255) : RGB(0, 255, 0));
  const RgbImage before = canvas.image();
  canvas.SelectObject(font.get());
  canvas.SetTextColor(RGB(255, 0, 0));
  canvas.TextOutA(5, 5, "Ill");
  int full = 0, partial = 0, changed_outside = 0;
  const int right = 5 + canvas.GetTextExtentPoint32A("Ill").cx;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 300; ++x) {
      const uint8_t* now = canvas.image().at(x, y);
      const uint8_t* was = before.at(x, y);
      if (std::equal(now, now + 3, was)) continue;
      if (x >= right + 2 || y >= 5 + font->cell_height()) ++changed_outside;
      if (now[0] == 255 && now[1] == 0 && now[2] == 0) {
        ++full;
      } else {
        ++partial;
        // A blend lies between the background and red in every channel.
        for (int c = 0; c < 3; ++c) {
          EXPECT_GE(now[c], std::min<int>(was[c], c == 0 ? 255 : 0));
          EXPECT_LE(now[c], std::max<int>(was[c], c == 0 ? 255 : 0));
        }
      }
    }
  }
  EXPECT_GT(full, 200);
  EXPECT_GT(partial, 0);  // anti-aliased edges
  EXPECT_EQ(changed_outside, 0);
}

TEST(FontTest, ControlAndMissingCharactersDrawTheMissingGlyphShape) {
  auto font = Font::Create("Arial", -32, 400, false);
  // Neither U+0001 nor U+0002 is in the font: both draw glyph 0, a box with ink.
  Canvas a(100, 60), b(100, 60);
  a.SelectObject(font.get());
  b.SelectObject(font.get());
  a.TextOutA(10, 10, "\x01");
  b.TextOutA(10, 10, "\x02");
  EXPECT_GT(font->TextWidth("\x01"), 0);
  EXPECT_EQ(a.image().pixels, b.image().pixels);
  EXPECT_NE(a.image().pixels, Canvas(100, 60).image().pixels);
  // A line feed does not break the line: the text after it stays on the same row.
  Canvas c(300, 100);
  c.SelectObject(font.get());
  c.TextOutA(0, 0, "A\nB");
  EXPECT_LT(InkOf(c).bottom, font->cell_height());
  EXPECT_EQ(c.GetTextExtentPoint32A("A\nB").cx,
            font->TextWidth("A") + font->TextWidth("\n") + font->TextWidth("B"));
}

// Whether a font file maps a character to a glyph, read with FreeType straight from the file.
bool FileHasCharacter(const std::string& file, char32_t cp) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool has = false;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    has = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 && FT_Get_Char_Index(face, cp) != 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return has;
}

// A text drawn whole is the same picture as its characters drawn one by one, each with the font
// that holds it: the layout's face where it has the character, else the fallback family of the
// same style (made with Font::Create on that family), on the layout face's baseline. Only a
// character no installed font has is the face's missing-glyph shape.
TEST(FontTest, CharactersTheFaceLacksComeFromTheFallbackFontOfTheSameStyle) {
  const struct Script {
    const char* name;
    const char* text;  // UTF-8
  } scripts[] = {
      {"Polish",
       "\xC5\x81ukasz Wr\xC3\xB3"
       "bel, \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"},
      {"Greek",
       "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 \xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1"
       "\xCE\xB4\xCE\xBF\xCF\x80\xCE\xBF\xCF\x8D\xCE\xBB\xCE\xBF\xCF\x85"},
      {"Cyrillic",
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80"
       "\xD0\xBE\xD0\xB2"},
      {"Vietnamese", "Nguy\xE1\xBB\x85n Th\xE1\xBB\x8B H\xE1\xBB\x93ng \xC4\x90\xC6\xA1"},
      {"no font has it",
       "A\xF4\x8F\xBF\xBD"
       "B"},  // U+10FFFD, private use
  };
  const struct Face {
    const char* face;
    int32_t weight;
    bool italic;
    const char* fallback;  // the family the same style falls back to
  } faces[] = {
      {"Times New Roman", 400, false, "DejaVu Serif"},
      {"Times New Roman", 700, false, "DejaVu Serif"},
      {"Times New Roman", 400, true, "DejaVu Serif"},
      {"Arial", 400, false, "DejaVu Sans"},
      {"Arial", 700, false, "DejaVu Sans"},
      {"Myriad Pro", 400, false, "DejaVu Sans"},
      {"Myriad Pro", 700, false, "DejaVu Sans"},
      {"Myriad Pro", 400, true, "DejaVu Sans"},
      {"Myriad Pro Cond", 400, false, "DejaVu Sans"},
      {"Myriad Pro Cond", 700, false, "DejaVu Sans"},
      {"Myriad Pro Cond", 400, true, "DejaVu Sans"},
  };
  const Colour ink = RGB(20, 40, 90);
  for (const Face& f : faces) {
    auto font = Font::Create(f.face, -40, f.weight, f.italic);
    auto fallback = Font::Create(f.fallback, -font->em_pixels(), f.weight, f.italic);
    ASSERT_EQ(fallback->family(), f.fallback);
    // The missing-glyph shape, as a control character draws it.
    RgbImage box(120, 80, 255);
    font->Draw(box, 10, 10, "\x01", ink);
    for (const Script& script : scripts) {
      SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.weight) +
                   (f.italic ? " italic, " : ", ") + script.name);
      const std::string text = script.text;
      RgbImage drawn(1400, 120, 255);
      font->Draw(drawn, 10, 20, text, ink);

      RgbImage expected(1400, 120, 255);
      int pen = 10, borrowed = 0;
      for (char32_t cp : CodePoints(text)) {
        std::string one;
        AppendUtf8(&one, cp);
        const bool own = FileHasCharacter(font->file(), cp);
        const bool elsewhere = !own && FileHasCharacter(fallback->file(), cp);
        const Font& holder = elsewhere ? *fallback : *font;
        borrowed += elsewhere;
        holder.Draw(expected, pen, 20 + font->ascent() - holder.ascent(), one, ink);
        pen += holder.TextWidth(one);

        RgbImage alone(120, 80, 255);
        font->Draw(alone, 10, 10, one, ink);
        if (cp == 0x10FFFD) {
          EXPECT_EQ(alone.pixels, box.pixels);
        } else {
          EXPECT_TRUE(own || elsewhere) << "U+" << std::hex << static_cast<uint32_t>(cp);
          EXPECT_NE(alone.pixels, box.pixels) << "U+" << std::hex << static_cast<uint32_t>(cp);
        }
      }
      EXPECT_TRUE(drawn.pixels == expected.pixels);
      EXPECT_EQ(font->TextWidth(text), pen - 10);
      if (std::string(script.name) == "Vietnamese") {
        EXPECT_GT(borrowed, 0);
      }
      // The line keeps the face's own cell, borrowed glyphs or not.
      Canvas canvas(10, 10);
      canvas.SelectObject(font.get());
      EXPECT_EQ(canvas.GetTextExtentPoint32A(text).cy, font->cell_height());
      EXPECT_EQ(canvas.GetTextExtentPoint32A(text).cx, pen - 10);
    }
  }
}

TEST(FontTest, Windows1252BytesMapToTheirCharacters) {
  auto font = Font::Create("Arial", -32, 400, false);
  // 0x80 is the euro sign in Windows-1252, 0xE9 is e-acute; both exist in the font, so neither
  // draws the missing-glyph box of U+0001.
  Canvas box(60, 50), euro(60, 50), eacute(60, 50);
  for (Canvas* c : {&box, &euro, &eacute}) c->SelectObject(font.get());
  box.TextOutA(5, 5, "\x01");
  euro.TextOutA(5, 5, "\x80");
  eacute.TextOutA(5, 5, "\xE9");
  EXPECT_NE(euro.image().pixels, box.image().pixels);
  EXPECT_NE(eacute.image().pixels, box.image().pixels);
  EXPECT_EQ(font->TextWidth("\xE9"), font->TextWidth("e"));
  // A stray byte is the Windows-1252 character, the same as its UTF-8 form.
  Canvas utf8(60, 50);
  utf8.SelectObject(font.get());
  utf8.TextOutA(5, 5, "\xC3\xA9");
  EXPECT_EQ(utf8.image().pixels, eacute.image().pixels);
  EXPECT_EQ(font->TextWidth("Caf\xE9 \x80"), font->TextWidth("Caf\xC3\xA9 \xE2\x82\xAC"));
}

TEST(FontTest, DefaultFontIsAPlainSansOfSixteenPixels) {
  const Font* font = DefaultFont();
  EXPECT_EQ(font->cell_height(), 16);
  EXPECT_FALSE(font->synthetic_bold());
  Canvas canvas(100, 30);
  canvas.SetTextColor(RGB(255, 0, 0));
  canvas.TextOutA(2, 2, "12");
  EXPECT_NE(InkOf(canvas).right, -1);
  EXPECT_LT(InkOf(canvas).bottom, 2 + 16);
}

// Text that runs over a canvas's edges draws exactly the part inside, pixel for pixel as the
// same text on a larger canvas draws there: ink that wrapped into the next row, or landed on the
// far edge, would differ (and a write past the pixels trips the sanitizer build). Text far out
// of reach draws nothing, its position not overflowing on the way.
TEST(FontTest, TextClipsAtTheCanvasEdges) {
  auto font = Font::Create("Arial", -64, 400, false);
  constexpr int kSide = 20;
  constexpr int kMargin = 200;  // the small canvas's place on the large one
  const struct Case {
    int x, y;
    const char* text;
    bool ink_inside;
  } cases[] = {
      {-30, -30, "WWW", true},  // over the top and left edges
      {12, -5, "WWW", true},    // over the top and right edges
      {2, 5, "WWW", true},      // over the right and bottom edges
      {15, 15, "WWW", false},   // only the empty top of the line's cell is inside
      {-40, 5, "W", true},      // only the glyph's right end is inside
      {5, -50, "Wg", true},     // only the lowest part is inside
      {25, 5, "W", false},      // just right of the canvas
      {-2000000000, 5, "W", false}, {2000000000, 5, "W", false},
      {5, -2000000000, "W", false}, {5, 2000000000, "W", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + c.text);
    Canvas small(kSide, kSide);
    small.SelectObject(font.get());
    small.TextOutA(c.x, c.y, c.text);
    EXPECT_EQ(small.width(), kSide);
    EXPECT_EQ(small.height(), kSide);
    EXPECT_EQ(InkOf(small).right != -1, c.ink_inside);
    if (!c.ink_inside) {
      EXPECT_TRUE(small.image().pixels == Canvas(kSide, kSide).image().pixels);
      continue;
    }
    Canvas large(kSide + 2 * kMargin, kSide + 2 * kMargin);
    large.SelectObject(font.get());
    large.TextOutA(c.x + kMargin, c.y + kMargin, c.text);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        ASSERT_EQ(small.GetPixel(x, y), large.GetPixel(x + kMargin, y + kMargin)) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace fm
