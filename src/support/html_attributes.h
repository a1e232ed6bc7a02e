// What the HTTP client reads of an HTML page: the attributes of a tag and the page's refresh
// instruction (<meta http-equiv="refresh" content="0; URL=...">), which it follows as a redirect.
#pragma once

#include <string>
#include <string_view>

namespace fm {

// The value of attribute `name` in an HTML tag's text, the name found in any letter case: quoted
// with " or ', or up to the next blank (or the tag's closing ">"); empty when absent or when a
// closing quote is missing.
std::string HtmlAttributeValue(std::string_view tag, std::string_view name);

// The address of the first refresh tag of `html` that leads somewhere other than `url`, "&amp;"
// read as "&"; empty if none. A "<meta " inside a tag that is never closed is no tag of its own.
std::string MetaRefreshTarget(std::string_view html, std::string_view url);

}  // namespace fm
