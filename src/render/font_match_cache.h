// fontconfig's answers kept between runs. fontconfig reads its whole configuration (tens of XML
// files) before it answers anything, which is most of a brochure's font set-up, while every
// brochure asks the same few questions. The answers go to a small file together with what they
// depend on: a context text (fontconfig's version, the built-in aliases, the environment it
// reads, ...) and the identity (device, inode, size, change times) of every file and folder that
// could change them, present or absent. A run that finds all of it unchanged takes its answers
// from the file; any difference, and the caller asks fontconfig and writes the file again.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fm {

struct FontMatch {
  std::string file;
  int index = 0;
  std::string family;
  int weight = 0;
  int slant = 0;
};

// By family, bold and italic: whether a face was found, and which.
using FontMatchKey = std::tuple<std::string, bool, bool>;
using FontMatches = std::map<FontMatchKey, std::pair<bool, FontMatch>>;

// The kept answers, when the file at `path` is a regular file of this user that no one else may
// write, is whole, and was written for the same context with every watched path unchanged.
// False otherwise, with `matches` left alone.
bool ReadFontMatchCache(const std::string& path, const std::string& context, FontMatches* matches);

// Replaces the file at `path` (written beside it and renamed over it, mode 0600). A file that
// cannot be written is simply not there for the next run.
void WriteFontMatchCache(const std::string& path, const std::string& context,
                         const std::vector<std::string>& watched, const FontMatches& matches);

}  // namespace fm
