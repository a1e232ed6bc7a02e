#include "support/html_attributes.h"

#include "base/text.h"

namespace fm {

std::string HtmlAttributeValue(std::string_view tag, std::string_view name) {
  const std::string key = std::string(name) + "=";
  const size_t at = FindNoCase(tag, key);
  if (at == std::string_view::npos) return "";
  const size_t start = at + key.size();
  if (start >= tag.size()) return "";
  const char quote = tag[start];
  if (quote == '"' || quote == '\'') {
    const size_t close = tag.find(quote, start + 1);
    if (close == std::string_view::npos) return "";
    return std::string(tag.substr(start + 1, close - start - 1));
  }
  const size_t blank = tag.find(' ', start);
  std::string_view value =
      tag.substr(start, blank == std::string_view::npos ? tag.npos : blank - start);
  // The tag's own closing ">" is not part of a value that runs to the end of the tag.
  if (blank == std::string_view::npos && !value.empty() && value.back() == '>') {
    value.remove_suffix(1);
  }
  return std::string(value);
}

std::string MetaRefreshTarget(std::string_view html, std::string_view url) {
  size_t pos = 0;
  while ((pos = FindNoCase(html, "<meta ", pos)) != std::string::npos) {
    const size_t end = html.find('>', pos);
    // No later tag can be closed either.
    if (end == std::string::npos) return "";
    std::string_view tag = html.substr(pos, end - pos + 1);
    if (EqualsNoCase(HtmlAttributeValue(tag, "http-equiv"), "refresh")) {
      std::string target = Trim(HtmlAttributeValue(HtmlAttributeValue(tag, "content"), "URL"));
      if (!target.empty()) {
        target = ReplaceAll(target, "&amp;", "&");
        if (target != url) return target;
      }
    }
    // The next tag begins after this one's ">": a "<meta " inside an unclosed tag is no tag of
    // its own, and reading each of them again to the same ">" took time in proportion to the
    // square of the body's length.
    pos = end + 1;
  }
  return "";
}

}  // namespace fm
