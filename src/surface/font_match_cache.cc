/*
 * Answers font questions from memory, and carries the answers between runs in one checksummed text
 * file. The first Find loads that file once, provided its context text and the identity of its
 * watched paths still match; Add stores a new answer and rewrites the whole file from memory. Find
 * therefore has to come before Add, or the answers of earlier runs are overwritten unread.
 * ForgetKept drops a loaded answer so that Add can store another. The reader and the writer share
 * the escaping, the checksum, the path identities and the field counts, so a change to one side
 * needs the same change in the other.
 */
#include "surface/font_match_cache.h"

#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/files.h"
#include "base/text.h"
#include "surface/fonts_conf.h"

namespace fm {
namespace {

// A file whose first line differs is refused as holding an unknown line, so changing this text
// retires the files written before.
constexpr char kMagic[] = "flyermill font matches 1";
constexpr off_t kMaxCacheBytes = 1 << 20;

// 64-bit FNV-1a; the multiplication wraps modulo 2^64. Bytes are taken as unsigned, since a
// sign-extended byte above 0x7F would give another sum.
uint64_t Fnv1a(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Fields are separated by tabs and records by newlines; a path may hold either.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The backslash is escaped too, or a real backslash followed by the letter t would read back
    // as a tab.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses Escaped. Any other letter after a backslash is refused, and on false `out` may hold
// part of the text.
bool Unescaped(std::string_view text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    // Steps onto the letter after the backslash; a text that ends in a lone backslash has none.
    if (++i == text.size()) return false;
    if (text[i] == '\\') {
      *out += '\\';
    } else if (text[i] == 't') {
      *out += '\t';
    } else if (text[i] == 'n') {
      *out += '\n';
    } else {
      return false;
    }
  }
  return true;
}

// What tells one state of a path from another; the change time moves with any write or rename
// into a folder, and with a file replaced under the same name.
std::string Identity(const std::string& path) {
  struct stat st;
  // Absence is a state of its own: a path recorded as "-" stops matching once something appears
  // there. stat follows links, so a link is known by its target.
  if (stat(path.c_str(), &st) != 0) return "-";
  char text[192];
  // The result holds no tab, newline or backslash, so it is written to a watch line unescaped.
  snprintf(text, sizeof text, "%ju:%ju:%jd:%o:%jd.%09ld:%jd.%09ld",
           static_cast<uintmax_t>(st.st_dev), static_cast<uintmax_t>(st.st_ino),
           static_cast<intmax_t>(st.st_size), static_cast<unsigned>(st.st_mode),
           static_cast<intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
           static_cast<intmax_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
  return text;
}

bool ParseInt(std::string_view text, int* out) {
  if (text.empty() || text.size() > 10) return false;
  int sign = 1;
  size_t i = 0;
  if (text[0] == '-') {
    sign = -1;
    i = 1;
  }
  // A lone "-" has no digits and is refused.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = static_cast<int>(sign * v);
  return true;
}

bool ReadOwnFile(const std::string& path, std::string* text) {
  // A link in the file's place makes open fail. The checks below go through the descriptor, so
  // they concern the very file that is read, even if the path is replaced meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Only a file of this user that no one else can write: the temporary folder is often shared.
  const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                    (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size <= kMaxCacheBytes;
  if (ours) {
    text->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // read may return less than asked. If the file ends early the text is cut to what came, and
    // the checksum in ReadFontMatchCache decides.
    while (got < text->size()) {
      const ssize_t n = read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text->resize(got);
  }
  close(fd);
  return ours;
}

// "/etc/fonts/fonts.conf" gives "/etc/fonts"; "/fonts.conf" gives "/", where a plain cut at the
// slash would leave nothing.
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Takes over `list` and frees it, so each path is copied first. The set drops paths that several
// lists name.
void AddAll(FcStrList* list, std::set<std::string>* out, bool with_parent) {
  if (list == nullptr) return;
  while (FcChar8* item = FcStrListNext(list)) {
    const std::string path = reinterpret_cast<const char*>(item);
    out->insert(path);
    if (with_parent) out->insert(ParentFolder(path));
  }
  FcStrListDone(list);
}

// The files and folders the answers came from, and the places where a new configuration file or
// font folder would be read from if one appeared there.
std::vector<std::string> WatchedPaths(FcConfig* config, const FontFolders& folders) {
  std::set<std::string> paths;
  // Parent folders are watched as well, so that a file added beside a configuration file is
  // noticed.
  AddAll(FcConfigGetConfigFiles(config), &paths, true);
  AddAll(FcConfigGetConfigDirs(config), &paths, false);
  AddAll(FcConfigGetFontDirs(config), &paths, false);
  const char* home = getenv("HOME");
  const char* xdg_config = getenv("XDG_CONFIG_HOME");
  const char* xdg_data = getenv("XDG_DATA_HOME");
  // An empty variable counts as unset. With HOME=/home/ann and no XDG_CONFIG_HOME this is
  // /home/ann/.config; with neither it stays empty and its paths are left out.
  const std::string config_home = xdg_config && *xdg_config ? std::string(xdg_config)
                                  : home && *home           ? std::string(home) + "/.config"
                                                            : std::string();
  const std::string data_home = xdg_data && *xdg_data ? std::string(xdg_data)
                                : home && *home       ? std::string(home) + "/.local/share"
                                                      : std::string();
  if (!config_home.empty()) {
    // The folder and the file are both listed because editing a file in place does not change its
    // folder's times.
    paths.insert(config_home + "/fontconfig");
    paths.insert(config_home + "/fontconfig/fonts.conf");
    paths.insert(config_home + "/fontconfig/conf.d");
  }
  if (!data_home.empty()) paths.insert(data_home + "/fonts");
  if (home && *home) {
    paths.insert(std::string(home) + "/.fonts.conf");
    paths.insert(std::string(home) + "/.fonts.conf.d");
    paths.insert(std::string(home) + "/.fonts");
  }
  if (const char* file = getenv("FONTCONFIG_FILE")) paths.insert(file);
  paths.insert("/etc/fonts/fonts.conf");
  paths.insert("/etc/fonts/conf.d");
  paths.insert("/etc/fonts/local.conf");
  // The name is appended directly, so the program folder must end in a slash.
  if (!folders.program.empty()) paths.insert(folders.program + "fonts");
  return std::vector<std::string>(paths.begin(), paths.end());
}

}  // namespace

const std::pair<bool, FontMatch>* FontMatchCache::Find(const FontMatchKey& key,
                                                       const FontFolders& folders) {
  if (!kept_read_) {
    // Set before the read, so a missing or refused file is not tried again at each question.
    kept_read_ = true;
    FontMatches kept;
    if (ReadFontMatchCache(FontMatchCachePath(folders), FontMatchContext(folders), &kept)) {
      for (auto& [kept_key, value] : kept) {
        kept_.insert(kept_key);
        matches_[kept_key] = std::move(value);
      }
    }
  }
  // nullptr means the question is still open; an entry whose first is false is a remembered "no
  // such face". The pointer stays valid until ForgetKept erases that key.
  auto it = matches_.find(key);
  return it == matches_.end() ? nullptr : &it->second;
}

const std::pair<bool, FontMatch>& FontMatchCache::Add(const FontMatchKey& key, bool found,
                                                      FontMatch match, FcConfig* config,
                                                      const FontFolders& folders) {
  // emplace leaves an existing entry alone, so a second answer to the same key is dropped unless
  // ForgetKept removed the first.
  auto it = matches_.emplace(key, std::make_pair(found, std::move(match))).first;
  WriteFontMatchCache(FontMatchCachePath(folders), FontMatchContext(folders),
                      WatchedPaths(config, folders), matches_);
  return it->second;
}

bool FontMatchCache::ForgetKept(const FontMatchKey& key) {
  // Once forgotten, a key is not marked as kept again, so a caller that asks anew on true gets
  // false the next time and cannot loop.
  if (kept_.erase(key) == 0) return false;
  matches_.erase(key);
  return true;
}

std::string FontMatchCachePath(const FontFolders& folders) {
  if (folders.temp.empty()) return std::string();
  // Sixteen hexadecimal digits and the closing null. Should two program folders share a hash, the
  // context, which spells the folder out, still tells their answers apart.
  char folder[17];
  snprintf(folder, sizeof folder, "%016zx", std::hash<std::string>()(folders.program));
  return folders.temp + ".flyermill-fonts-" + std::to_string(geteuid()) + "-" + folder;
}

std::string FontMatchContext(const FontFolders& folders) {
  std::string context = "fontconfig " + std::to_string(FcGetVersion()) + "\n" +
                        kFlyermillFontsConf + "\napp " + folders.program + "\ntemp " +
                        folders.temp + "\n";
  // The context is compared as one text, so the order of names matters. A variable set to nothing
  // ("LANG=") differs from one not set ("LANG unset").
  for (const char* name :
       {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
        "XDG_DATA_HOME", "XDG_CACHE_HOME", "FC_LANG", "LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    context +=
        std::string(name) + (value ? "=" + std::string(value) : std::string(" unset")) + "\n";
  }
  return context;
}

bool ReadFontMatchCache(const std::string& path, const std::string& context, FontMatches* matches) {
  if (path.empty()) return false;
  std::string text;
  if (!ReadOwnFile(path, &text)) return false;
  // The last line sums all before it, so a file cut short or mixed from two writers is refused.
  const size_t sum_at = text.rfind("sum\t");
  // The sum must begin a line: a field that merely ends in "sum" is also followed by a tab.
  if (sum_at == std::string::npos || (sum_at > 0 && text[sum_at - 1] != '\n')) return false;
  char expected[32];
  snprintf(expected, sizeof expected, "sum\t%016" PRIx64 "\n",
           Fnv1a(std::string_view(text).substr(0, sum_at)));
  // Compares to the end of the text, so bytes after the sum line, or its missing newline, also
  // refuse the file.
  if (text.compare(sum_at, std::string::npos, expected) != 0) return false;

  // Answers gather here first, so a bad line further down leaves `matches` untouched.
  FontMatches found;
  bool magic = false, same_context = false;
  for (std::string_view line : SplitAt(std::string_view(text).substr(0, sum_at), '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string_view> f = SplitAt(line, '\t');
    std::string a, b;
    if (f[0] == kMagic && f.size() == 1) {
      magic = true;
    } else if (f[0] == "context" && f.size() == 2) {
      if (!Unescaped(f[1], &a) || a != context) return false;
      same_context = true;
    } else if (f[0] == "watch" && f.size() == 3) {
      if (!Unescaped(f[1], &a) || Identity(a) != f[2]) return false;
    } else if ((f[0] == "match" && f.size() == 10) || (f[0] == "glyph" && f.size() == 11)) {
      // "glyph" lines answer for one character and carry its code point last.
      FontMatch m;
      // cp stays 0 on "match" lines, which is the key's value for the family's own face.
      int bold = 0, italic = 0, ok = 0, cp = 0;
      if (!Unescaped(f[1], &a) || !ParseInt(f[2], &bold) || !ParseInt(f[3], &italic) ||
          !ParseInt(f[4], &ok) || !Unescaped(f[5], &m.file) || !ParseInt(f[6], &m.index) ||
          !Unescaped(f[7], &m.family) || !ParseInt(f[8], &m.weight) || !ParseInt(f[9], &m.slant)) {
        return false;
      }
      // Zero is refused because it would turn a question about a character into one about the
      // family's face.
      if (f.size() == 11 && (!ParseInt(f[10], &cp) || cp <= 0 || cp > 0x10FFFF)) return false;
      found[FontMatchKey(a, bold != 0, italic != 0, static_cast<char32_t>(cp))] = {ok != 0,
                                                                                   std::move(m)};
    } else {
      return false;
    }
  }
  // A valid sum alone is not enough: both lines must have been present.
  if (!magic || !same_context) return false;
  for (auto& [key, value] : found) (*matches)[key] = std::move(value);
  return true;
}

void WriteFontMatchCache(const std::string& path, const std::string& context,
                         const std::vector<std::string>& watched, const FontMatches& matches) {
  if (path.empty()) return;
  std::string text = std::string(kMagic) + "\ncontext\t" + Escaped(context) + "\n";
  for (const std::string& p : watched) text += "watch\t" + Escaped(p) + "\t" + Identity(p) + "\n";
  for (const auto& [key, value] : matches) {
    const FontMatch& m = value.second;
    // Ten fields for "match", eleven for "glyph"; the reader picks its branch by these counts.
    text += std::string(key.code_point == 0 ? "match" : "glyph") + "\t" + Escaped(key.family) +
            "\t" + (key.bold ? "1" : "0") + "\t" + (key.italic ? "1" : "0") + "\t" +
            (value.first ? "1" : "0") + "\t" + Escaped(m.file) + "\t" + std::to_string(m.index) +
            "\t" + Escaped(m.family) + "\t" + std::to_string(m.weight) + "\t" +
            std::to_string(m.slant);
    // Written in decimal, as ParseInt reads it: 0x1EC5 becomes 7877.
    if (key.code_point != 0) text += "\t" + std::to_string(key.code_point);
    text += "\n";
  }
  char sum[32];
  snprintf(sum, sizeof sum, "sum\t%016" PRIx64 "\n", Fnv1a(text));
  text += sum;

  // The process number keeps concurrent writers apart, and staying in the same folder lets rename
  // swap the file in one step, so readers see the old file or the new one.
  const std::string temp = path + "." + std::to_string(getpid()) + ".new";
  // O_EXCL refuses a name that already exists; the function then returns and the old answers stay.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = WriteAll(fd, text);
  // close comes first in the condition so that it runs even after a failed write; its own failure
  // also counts, as it can report a late write error.
  const bool whole = close(fd) == 0 && written;
  if (!whole || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

}  // namespace fm
