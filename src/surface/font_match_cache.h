// fontconfig's answers kept between runs. fontconfig reads its whole configuration (tens of XML
// files) before it answers anything, which is most of a brochure's font set-up, while every
// brochure asks the same few questions (which face a family, weight and slant is, and which font
// draws a character that face lacks). The answers go to a small file together with what they
// depend on: a context text (fontconfig's version, the built-in aliases, the environment it
// reads, ...) and the identity (device, inode, size, change times) of every file and folder that
// could change them, present or absent. A run that finds all of it unchanged takes its answers
// from the file; any difference, and the caller asks fontconfig and writes the file again.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// fontconfig's configuration, as <fontconfig/fontconfig.h> names it.
typedef struct _FcConfig FcConfig;

namespace fm {

struct FontMatch {
  std::string file;
  int index = 0;
  std::string family;
  int weight = 0;
  int slant = 0;
};

// By family, bold and italic: whether a face was found, and which. With a code point, the
// question is another: which font, next in fontconfig's order after that family's own face, holds
// the character (the face for a character the family's face lacks).
struct FontMatchKey {
  FontMatchKey(std::string family_name, bool is_bold, bool is_italic, char32_t character = 0)
      : family(std::move(family_name)), bold(is_bold), italic(is_italic), code_point(character) {}
  std::string family;
  bool bold = false;
  bool italic = false;
  char32_t code_point = 0;  // 0: the family's own face
  bool operator<(const FontMatchKey& other) const {
    return std::tie(family, bold, italic, code_point) <
           std::tie(other.family, other.bold, other.italic, other.code_point);
  }
  bool operator==(const FontMatchKey& other) const {
    return std::tie(family, bold, italic, code_point) ==
           std::tie(other.family, other.bold, other.italic, other.code_point);
  }
};
using FontMatches = std::map<FontMatchKey, std::pair<bool, FontMatch>>;

// The folders the fonts were told at start-up (SetFontFolders). The answers depend on the program
// folder, whose "fonts/" fontconfig searches first, and are kept in the temporary folder.
struct FontFolders {
  std::string program;
  std::string temp;
};

// The answers of this process: those an earlier run kept, read at the first question, and those
// fontconfig gave since, each written back at once for the next run.
class FontMatchCache {
 public:
  // The answer to `key`, or nullptr when there is none yet and fontconfig is to be asked.
  const std::pair<bool, FontMatch>* Find(const FontMatchKey& key, const FontFolders& folders);
  // Keeps fontconfig's answer to `key` and writes every answer for the next run, watching the
  // files and folders `config` read and those it would read if they appeared.
  const std::pair<bool, FontMatch>& Add(const FontMatchKey& key, bool found, FontMatch match,
                                        FcConfig* config, const FontFolders& folders);
  // Forgets the answer to `key` when an earlier run kept it, so that it is asked again (its face
  // no longer loads: the file was replaced in place); false when it was not one of those.
  bool ForgetKept(const FontMatchKey& key);

 private:
  bool kept_read_ = false;
  FontMatches matches_;
  std::set<FontMatchKey> kept_;
};

// Where the answers are kept: one file per user and program folder in the temporary folder, so
// that sites sharing a temporary folder keep their own; empty without a temporary folder.
std::string FontMatchCachePath(const FontFolders& folders);

// Everything besides files that shapes fontconfig's answers here: its version, the built-in font
// set-up, the folders and the environment fontconfig reads.
std::string FontMatchContext(const FontFolders& folders);

// The kept answers, when the file at `path` is a regular file of this user that no one else may
// write, is whole, and was written for the same context with every watched path unchanged.
// False otherwise, with `matches` left alone.
bool ReadFontMatchCache(const std::string& path, const std::string& context, FontMatches* matches);

// Replaces the file at `path` (written beside it and renamed over it, mode 0600). A file that
// cannot be written is simply not there for the next run.
void WriteFontMatchCache(const std::string& path, const std::string& context,
                         const std::vector<std::string>& watched, const FontMatches& matches);

}  // namespace fm
