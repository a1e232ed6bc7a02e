#include "surface/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/run_error.h"
#include "base/text.h"
#include "surface/font_match_cache.h"
#include "surface/fonts_conf.h"

// fontconfig 2.14 loses a few hundred bytes once while it parses the system configuration; the
// leak checker of sanitizer builds is told so, instead of failing every program that draws text.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace fm {

namespace {

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

using Match = FontMatch;

// The process's one FreeType library, fontconfig set-up and face cache. Created on first use
// and kept to the end of the process (fonts and the default font point into it). fontconfig
// itself is started only when a question has no kept answer.
struct FontSystem {
  FT_Library library = nullptr;
  bool config_tried = false;
  FcConfig* config = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> faces;  // by file and face index
  // The file each face was loaded from, as it was then; a face is kept only while its file is.
  std::map<std::pair<std::string, int>, FileIdentity> face_files;
  FontMatchCache answers;
  // The program folder's fonts/ (absent or its identity) when the kept fonts were first asked for.
  bool fonts_folder_noted = false;
  bool fonts_folder_exists = false;
  FileIdentity fonts_folder;
};

FontSystem& System() {
  static FontSystem* system = [] {
    auto* s = new FontSystem;
    if (FT_Init_FreeType(&s->library) != 0) s->library = nullptr;
    return s;
  }();
  return *system;
}

// The folders the fonts are told at start-up; empty until then. They belong to the process, not
// to a request: fontconfig's configuration is process-wide state, built once at the first font
// with the program folder's fonts/ added and its cache in the temporary folder of that moment,
// and the faces loaded through it are shared by every later request (and would be by every
// thread). A worker's later requests tell the same folders again, which changes nothing.
FontFolders& ToldFolders() {
  static FontFolders folders;
  return folders;
}

FcConfig* Fontconfig(FontSystem& sys) {
  if (sys.config_tried) return sys.config;
  sys.config_tried = true;
  sys.config = FcInitLoadConfigAndFonts();
  if (sys.config != nullptr) {
    FcConfigParseAndLoadFromMemory(sys.config,
                                   reinterpret_cast<const FcChar8*>(kFlyermillFontsConf), FcTrue);
    // A site's own faces (the licensed originals) in the program folder.
    const std::string& app = ToldFolders().program;
    if (!app.empty() && FolderExists(app + "fonts")) {
      // fontconfig caches the scan of that folder; a web server's user often has no writable
      // cache folder, and fontconfig would then complain on standard error, which lands in the
      // server's error log on every request. The temporary folder is writable by this run.
      const std::string& temp = ToldFolders().temp;
      if (!temp.empty()) {
        const std::string cache = "<fontconfig><cachedir>" + XmlEscaped(temp) +
                                  ".fontconfig-cache</cachedir></fontconfig>";
        FcConfigParseAndLoadFromMemory(sys.config, reinterpret_cast<const FcChar8*>(cache.c_str()),
                                       FcFalse);
      }
      FcConfigAppFontAddDir(sys.config, reinterpret_cast<const FcChar8*>((app + "fonts/").c_str()));
    }
  }
  return sys.config;
}

// The question a face name, weight and italic flag put to fontconfig, with its substitutions
// (aliases, defaults) applied; the caller destroys it.
FcPattern* RequestPattern(FcConfig* config, const std::string& face, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// The file, face index, family and style of a font fontconfig named.
bool MatchOf(FcPattern* font, Match* out) {
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  out->file = reinterpret_cast<const char*>(file);
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
    out->family = reinterpret_cast<const char*>(family);
  }
  out->index = 0;
  out->weight = FC_WEIGHT_REGULAR;
  out->slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(font, FC_INDEX, 0, &out->index);
  FcPatternGetInteger(font, FC_WEIGHT, 0, &out->weight);
  FcPatternGetInteger(font, FC_SLANT, 0, &out->slant);
  return true;
}

bool MatchFont(FcConfig* config, const std::string& face, int32_t weight, bool italic, Match* out) {
  FcPattern* pattern = RequestPattern(config, face, weight >= 600, italic);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  const bool ok = MatchOf(match, out);
  FcPatternDestroy(match);
  return ok;
}

// The fonts in fontconfig's order for a request, best first: the same order a match takes, so
// the family's own face (or a site's in the program folder) leads and its aliases, then the
// generic family's, follow. Sorted once per request in a process.
std::map<FontMatchKey, FcFontSet*>& SortedFontsKept() {
  static auto* sorted = new std::map<FontMatchKey, FcFontSet*>;  // lives as long as fonts
  return *sorted;
}

FcFontSet* SortedFonts(FcConfig* config, const FontMatchKey& request) {
  auto* sorted = &SortedFontsKept();
  auto it = sorted->find(request);
  if (it != sorted->end()) return it->second;
  FcPattern* pattern = RequestPattern(config, request.family, request.bold, request.italic);
  FcResult result = FcResultNoMatch;
  // Trimmed: a font that adds no character to those before it can never be the first to hold one.
  FcFontSet* fonts = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  (*sorted)[request] = fonts;
  return fonts;
}

// The first font in the request's order whose characters include `code_point`.
bool FallbackFont(FcConfig* config, const FontMatchKey& request, char32_t code_point, Match* out) {
  FcFontSet* fonts = SortedFonts(config, request);
  if (fonts == nullptr) return false;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcBool outline = FcFalse;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch ||
        !FcCharSetHasChar(characters, code_point)) {
      continue;
    }
    if (MatchOf(font, out)) return true;
  }
  return false;
}

// A brochure asks for the same few faces at many sizes: each question is answered once in a
// process, and, while nothing it depends on changes, once for all runs. A question with a code
// point asks for the font that draws a character the family's face lacks.
bool FindFont(const FontMatchKey& key, Match* out) {
  FontSystem& sys = System();
  const std::pair<bool, Match>* answer = sys.answers.Find(key, ToldFolders());
  if (answer == nullptr) {
    FcConfig* config = Fontconfig(sys);
    if (config == nullptr) return false;
    Match match;
    const bool ok = key.code_point == 0
                        ? MatchFont(config, key.family, key.bold ? 700 : 400, key.italic, &match)
                        : FallbackFont(config, FontMatchKey(key.family, key.bold, key.italic),
                                       key.code_point, &match);
    answer = &sys.answers.Add(key, ok, std::move(match), config, ToldFolders());
  }
  if (answer->first) *out = answer->second;
  return answer->first;
}

bool FindFont(const std::string& face, int32_t weight, bool italic, Match* out) {
  return FindFont(FontMatchKey(face, weight >= 600, italic), out);
}

// A kept answer whose face no longer loads (its file replaced in place) is asked again.
bool ForgetKeptAnswer(const FontMatchKey& key) { return System().answers.ForgetKept(key); }

bool ForgetKeptAnswer(const std::string& face, int32_t weight, bool italic) {
  return ForgetKeptAnswer(FontMatchKey(face, weight >= 600, italic));
}

FT_Face LoadFace(const std::string& file, int index) {
  FontSystem& sys = System();
  if (sys.library == nullptr) return nullptr;
  auto key = std::make_pair(file, index);
  auto it = sys.faces.find(key);
  if (it != sys.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(sys.library, file.c_str(), index, &face) != 0) face = nullptr;
  if (face != nullptr && !FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    face = nullptr;
  }
  if (face != nullptr) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  sys.faces[key] = face;
  FileIdentity identity;
  if (IdentityOf(file, &identity)) sys.face_files[key] = identity;
  return face;
}

// A face's own style, as the file itself says (fontconfig's own synthesis rules relabel matches).
struct FaceStyle {
  bool bold = false;
  bool italic = false;
};

FaceStyle StyleOf(FT_Face ft) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const bool has_os2 = os2 != nullptr && os2->version != 0xFFFF;
  FaceStyle style;
  style.bold = has_os2 ? os2->usWeightClass >= 600 : (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  style.italic =
      (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0 || (has_os2 && (os2->fsSelection & 0x201));
  return style;
}

// A face at one pixel size with the styling it is drawn with: a font's own face, or one it
// borrows glyphs from for characters its own lacks.
struct SizedSource {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  bool embolden = false;
  bool oblique = false;
  std::string file;

  SizedSource() = default;
  SizedSource(const SizedSource&) = delete;
  SizedSource& operator=(const SizedSource&) = delete;
  ~SizedSource() {
    if (size != nullptr) FT_Done_Size(size);
  }

  // Sets the face's size up for this source; false when FreeType cannot.
  bool Open(FT_Face ft, int32_t em_pixels) {
    face = ft;
    if (FT_New_Size(face, &size) != 0) {
      size = nullptr;
      return false;
    }
    FT_Activate_Size(size);
    return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em_pixels)) == 0;
  }
};

// A glyph: the source drawing it once chosen, its advance once measured, and its coverage bitmap
// and place once drawn.
struct Glyph {
  const SizedSource* source = nullptr;
  bool measured = false;
  bool rendered = false;
  int32_t advance = 0;
  int32_t left = 0;  // bitmap's left edge from the pen position
  int32_t top = 0;   // bitmap's top edge above the baseline
  int32_t width = 0;
  int32_t rows = 0;
  std::vector<uint8_t> coverage;
};

// Control characters are drawn as the face's own glyphs for them (mostly the missing-glyph
// shape): they are no characters to look for elsewhere.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// Calls `f` with every character of a text read as UTF-8, a stray byte as Windows-1252.
template <typename F>
void ForEachCharacter(std::string_view text, F&& f) {
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    char32_t cp = byte;
    if (byte < 0x80) {
      ++at;
    } else {
      at += NextCharacter(text, at, &cp);
    }
    f(cp);
  }
}

}  // namespace

void SetFontFolders(const std::string& programFolder, const std::string& tempFolder) {
  ToldFolders() = FontFolders{programFolder, tempFolder};
}

struct Font::Impl {
  SizedSource own;
  FontMatchKey request{"", false, false};  // what the face was asked as: its fallback order
  int32_t em_pixels = 0;
  // Glyphs by code point: the first 256 (all of ASCII and Latin-1) in place, the rest by lookup.
  mutable std::array<Glyph, 256> low;
  mutable std::unordered_map<char32_t, Glyph> high;
  // Faces glyphs were borrowed from, at this font's size and style.
  mutable std::vector<std::unique_ptr<SizedSource>> fallbacks;

  Glyph& Slot(char32_t cp) const { return cp < low.size() ? low[cp] : high[cp]; }

  // The face a character is drawn with: the font's own when it has the character; otherwise the
  // first in fontconfig's order for the same family and style that has it, at the same size and
  // styled the same where that face lacks the style; the font's own missing-glyph shape when no
  // installed font has it. fontconfig is asked only here, for a character the face lacks.
  const SizedSource& SourceOf(char32_t cp) const {
    if (IsControl(cp) || FT_Get_Char_Index(own.face, cp) != 0) return own;
    const FontMatchKey key(request.family, request.bold, request.italic, cp);
    Match match;
    FT_Face ft = nullptr;
    if (FindFont(key, &match)) ft = LoadFace(match.file, match.index);
    if ((ft == nullptr || FT_Get_Char_Index(ft, cp) == 0) && ForgetKeptAnswer(key) &&
        FindFont(key, &match)) {
      ft = LoadFace(match.file, match.index);
    }
    if (ft == nullptr || FT_Get_Char_Index(ft, cp) == 0) return own;
    if (ft == own.face) return own;
    for (const auto& source : fallbacks) {
      if (source->face == ft) return *source;
    }
    auto source = std::make_unique<SizedSource>();
    if (!source->Open(ft, em_pixels)) return own;
    const FaceStyle style = StyleOf(ft);
    source->embolden = request.bold && !style.bold;
    source->oblique = request.italic && !style.italic;
    source->file = match.file;
    fallbacks.push_back(std::move(source));
    return *fallbacks.back();
  }

  // Loads the outline of a character into its source's slot, styled; false when it cannot.
  // Index 0 is the face's missing-glyph shape.
  static bool Load(const SizedSource& s, char32_t cp) {
    FT_Activate_Size(s.size);
    const FT_UInt index = FT_Get_Char_Index(s.face, cp);
    if (FT_Load_Glyph(s.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) !=
        0) {
      return false;
    }
    if (s.oblique) FT_GlyphSlot_Oblique(s.face->glyph);
    if (s.embolden) FT_GlyphSlot_Embolden(s.face->glyph);
    return true;
  }

  // Measuring needs only the advance, so shrink-to-fit never renders the sizes it rejects.
  const Glyph& Measured(char32_t cp) const {
    Glyph& g = Slot(cp);
    if (g.measured) return g;
    g.measured = true;
    if (g.source == nullptr) g.source = &SourceOf(cp);
    if (Load(*g.source, cp))
      g.advance = static_cast<int32_t>((g.source->face->glyph->advance.x + 32) >> 6);
    return g;
  }

  const Glyph& Rendered(char32_t cp) const {
    Glyph& g = Slot(cp);
    if (g.rendered) return g;
    g.rendered = g.measured = true;
    if (g.source == nullptr) g.source = &SourceOf(cp);
    if (!Load(*g.source, cp)) return g;
    FT_GlyphSlot slot = g.source->face->glyph;
    g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    for (int32_t r = 0; r < g.rows; ++r) {
      const unsigned char* src =
          bm.pitch >= 0 ? bm.buffer + r * bm.pitch : bm.buffer + (g.rows - 1 - r) * -bm.pitch;
      std::memcpy(g.coverage.data() + static_cast<size_t>(r) * g.width, src, g.width);
    }
    return g;
  }
};

namespace {

// Every panel makes its fonts anew, mostly the same few faces at the same sizes. They share one
// sized face and its rendered glyphs: setting a TrueType size runs the font's own programs, and
// rendering a hinted glyph runs its instructions, both far dearer than drawing it again. Fonts
// share only when asked alike, since the request decides where missing characters come from.
using SizedKey = std::tuple<FT_Face, int32_t, bool, bool, FontMatchKey>;
struct KeptSizes {
  std::mutex mutex;
  std::vector<std::pair<SizedKey, std::shared_ptr<Font::Impl>>> faces;  // the newest last
};

KeptSizes& TheKeptSizes() {
  static KeptSizes* kept = new KeptSizes;  // never destroyed: fonts may outlive statics
  return *kept;
}

std::shared_ptr<Font::Impl> SizedFace(FT_Face face, const std::string& file, int32_t em_pixels,
                                      bool embolden, bool oblique, const FontMatchKey& request) {
  using Key = SizedKey;
  KeptSizes* kept = &TheKeptSizes();
  constexpr size_t kMaxKeptFaces = 16;
  const Key key{face, em_pixels, embolden, oblique, request};
  std::lock_guard<std::mutex> lock(kept->mutex);
  for (auto& entry : kept->faces) {
    if (entry.first == key) return entry.second;
  }
  auto impl = std::make_shared<Font::Impl>();
  impl->own.embolden = embolden;
  impl->own.oblique = oblique;
  impl->own.file = file;
  impl->request = request;
  impl->em_pixels = em_pixels;
  if (!impl->own.Open(face, em_pixels)) return nullptr;
  if (kept->faces.size() == kMaxKeptFaces) kept->faces.erase(kept->faces.begin());
  kept->faces.emplace_back(key, impl);
  return impl;
}

}  // namespace

std::unique_ptr<Font> Font::Create(const std::string& face, int32_t height, int32_t weight,
                                   bool italic) {
  Match match;
  FT_Face ft = nullptr;
  if (FindFont(face, weight, italic, &match)) ft = LoadFace(match.file, match.index);
  if (ft == nullptr && ForgetKeptAnswer(face, weight, italic) &&
      FindFont(face, weight, italic, &match)) {
    ft = LoadFace(match.file, match.index);
  }
  if (ft == nullptr) {
    throw RunError(kErrInvalidCall, "No font file could be loaded for \"" + face + "\"");
  }
  std::unique_ptr<Font> font(new Font);
  font->file_ = match.file;
  font->family_ = match.family;
  // A bold or italic request is never drawn plain: a family without the style gets it made.
  const FaceStyle style = StyleOf(ft);
  font->synthetic_bold_ = weight >= 600 && !style.bold;
  font->synthetic_italic_ = italic && !style.italic;

  // Windows metrics decide the cell, as a GDI font reports it.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  int win_ascent = ft->ascender, win_descent = -ft->descender;
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    win_ascent = os2->usWinAscent;
    win_descent = os2->usWinDescent;
  }
  const double units = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
  const double cell_units = std::max(1, win_ascent + win_descent);
  if (height == 0) height = 16;  // the default, about the screen's system font
  double em;
  if (height < 0) {
    em = -static_cast<double>(height);
  } else {
    em = height * units / cell_units;
  }
  font->em_pixels_ = std::max<int32_t>(1, static_cast<int32_t>(std::lround(em)));
  if (height > 0) {
    font->ascent_ = static_cast<int32_t>(std::lround(height * win_ascent / cell_units));
    font->descent_ = height - font->ascent_;
  } else {
    font->ascent_ = static_cast<int32_t>(std::lround(font->em_pixels_ * win_ascent / units));
    font->descent_ = static_cast<int32_t>(std::lround(font->em_pixels_ * win_descent / units));
  }
  font->impl_ = SizedFace(ft, match.file, font->em_pixels_, font->synthetic_bold_,
                          font->synthetic_italic_, FontMatchKey(face, weight >= 600, italic));
  if (font->impl_ == nullptr) {
    throw RunError(kErrInvalidCall, "A font size could not be set for \"" + face + "\"");
  }
  return font;
}

Font::~Font() = default;

int32_t Font::TextWidth(std::string_view text) const {
  int32_t width = 0;
  ForEachCharacter(text, [&](char32_t cp) { width += impl_->Measured(cp).advance; });
  return width;
}

const std::string& Font::FileOf(char32_t code_point) const {
  return impl_->Measured(code_point).source->file;
}

void Font::Draw(RgbImage& image, int x, int y, std::string_view text, Colour colour) const {
  if (image.empty()) return;
  const int cr = RedOf(colour), cg = GreenOf(colour), cb = BlueOf(colour);
  int64_t pen = x;
  const int64_t baseline = int64_t{y} + ascent_;
  ForEachCharacter(text, [&](char32_t cp) {
    const Glyph& g = impl_->Rendered(cp);
    const int64_t gx = pen + g.left, gy = baseline - g.top;
    pen += g.advance;
    if (g.coverage.empty()) return;
    const int64_t c0 = std::max<int64_t>(0, -gx), c1 = std::min<int64_t>(g.width, image.width - gx);
    const int64_t r0 = std::max<int64_t>(0, -gy), r1 = std::min<int64_t>(g.rows, image.height - gy);
    for (int64_t r = r0; r < r1; ++r) {
      const uint8_t* cov = g.coverage.data() + r * g.width;
      uint8_t* px = image.at(static_cast<int>(gx + c0), static_cast<int>(gy + r));
      // A glyph's rows lie a page row apart, too far apart for the processor to see them
      // coming; asked for a few rows ahead, they are in the cache when their turn comes.
      if (r + 4 < r1) {
        const uint8_t* ahead = image.at(static_cast<int>(gx + c0), static_cast<int>(gy + r + 4));
        for (int64_t b = 0; b < (c1 - c0) * 3; b += 64) __builtin_prefetch(ahead + b, 1);
      }
      for (int64_t col = c0; col < c1; ++col, px += 3) {
        const int a = cov[col];
        if (a == 0) continue;
        if (a == 255) {
          px[0] = static_cast<uint8_t>(cr);
          px[1] = static_cast<uint8_t>(cg);
          px[2] = static_cast<uint8_t>(cb);
          continue;
        }
        // Integer blend, rounded: (dst * (255 - a) + colour * a) / 255.
        const int inv = 255 - a;
        int v = px[0] * inv + cr * a + 128;
        px[0] = static_cast<uint8_t>((v + (v >> 8)) >> 8);
        v = px[1] * inv + cg * a + 128;
        px[1] = static_cast<uint8_t>((v + (v >> 8)) >> 8);
        v = px[2] * inv + cb * a + 128;
        px[2] = static_cast<uint8_t>((v + (v >> 8)) >> 8);
      }
    }
  });
}

namespace {

std::unique_ptr<const Font>& DefaultFontHolder() {
  static auto* font =
      new std::unique_ptr<const Font>;  // never destroyed: canvases may outlive statics
  return *font;
}

// Whether every kept face's file, and the program folder's fonts/, are as they were.
bool KeptFontsCurrent(FontSystem& sys) {
  for (const auto& [key, identity] : sys.face_files) {
    FileIdentity now;
    if (!IdentityOf(key.first, &now) || !(now == identity)) return false;
  }
  const std::string& program = ToldFolders().program;
  FileIdentity folder;
  const bool exists = !program.empty() && IdentityOf(program + "fonts", &folder);
  if (!sys.fonts_folder_noted) {
    sys.fonts_folder_noted = true;
    sys.fonts_folder_exists = exists;
    sys.fonts_folder = folder;
    return true;
  }
  return exists == sys.fonts_folder_exists && (!exists || folder == sys.fonts_folder);
}

}  // namespace

const Font* DefaultFont() {
  std::unique_ptr<const Font>& font = DefaultFontHolder();
  if (!font) font = Font::Create("Liberation Sans", 16, 400, false);
  return font.get();
}

bool RefreshKeptFonts() {
  FontSystem& sys = System();
  if (KeptFontsCurrent(sys)) return false;
  // Everything built on the faces goes with them: sized faces and their glyphs, the default font,
  // fontconfig's sorted lists and its configuration, and the answers of this process (those kept
  // in the temporary folder are checked again against their files when next read).
  {
    KeptSizes& kept = TheKeptSizes();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.faces.clear();
  }
  DefaultFontHolder().reset();
  for (auto& [request, fonts] : SortedFontsKept()) {
    if (fonts != nullptr) FcFontSetDestroy(fonts);
  }
  SortedFontsKept().clear();
  for (auto& [key, face] : sys.faces) {
    if (face != nullptr) FT_Done_Face(face);
  }
  sys.faces.clear();
  sys.face_files.clear();
  if (sys.config != nullptr) FcConfigDestroy(sys.config);
  sys.config = nullptr;
  sys.config_tried = false;
  sys.answers = FontMatchCache();
  sys.fonts_folder_noted = false;
  KeptFontsCurrent(sys);
  return true;
}

bool FontconfigStartedForTesting() { return System().config_tried; }

std::string ResolveFontFile(const std::string& face, int32_t weight, bool italic) {
  Match match;
  return FindFont(face, weight, italic, &match) ? match.file : std::string();
}

std::string ResolveFontFamily(const std::string& face, int32_t weight, bool italic) {
  Match match;
  return FindFont(face, weight, italic, &match) ? match.family : std::string();
}

bool SameFamily(std::string_view a, std::string_view b) {
  const auto squeezed = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c != ' ') out += c;
    }
    return LCase(out);
  };
  return squeezed(a) == squeezed(b);
}

std::vector<std::string> IntendedFamilies(const std::string& face) {
  std::vector<std::string> families = {face};
  // The built-in set-up is read as written: each alias names its family first, then the
  // families it accepts.
  const std::string_view conf = kFlyermillFontsConf;
  const auto families_in = [](std::string_view part) {
    std::vector<std::string> names;
    constexpr std::string_view kOpen = "<family>", kClose = "</family>";
    for (size_t at = part.find(kOpen); at != std::string_view::npos;
         at = part.find(kOpen, at + 1)) {
      const size_t end = part.find(kClose, at);
      if (end == std::string_view::npos) break;
      names.emplace_back(part.substr(at + kOpen.size(), end - at - kOpen.size()));
    }
    return names;
  };
  for (size_t at = conf.find("<alias"); at != std::string_view::npos;
       at = conf.find("<alias", at + 1)) {
    const size_t end = conf.find("</alias>", at);
    const std::string_view alias = conf.substr(at, end == std::string_view::npos ? end : end - at);
    const size_t accept = alias.find("<accept>");
    const std::vector<std::string> named = families_in(alias.substr(0, accept));
    if (accept == std::string_view::npos || named.empty() || !SameFamily(named[0], face)) continue;
    for (std::string& stand_in : families_in(alias.substr(accept))) {
      families.push_back(std::move(stand_in));
    }
  }
  return families;
}

}  // namespace fm
