/*
 * Builds a listing's web address from a template with placeholders. Parse checks the text, Pieces
 * cuts it into literals and numbered placeholders, and Expand joins them again with one listing's
 * values. Pieces relies on the checks made in Parse, so new template text must go through Parse
 * first. ListingSlug prepares the readable part that Expand takes as its slug.
 */
#include "locale/listing_url.h"

namespace fm {

namespace {

// The position here is the placeholder number that Expand switches on, so the order of both must
// match.
const char* const kPlaceholders[] = {"site host", "slug", "xlid"};
const char kDefault[] = "http://www.{site host}/properties/{slug}_{xlid}.htm";
const char kDefaultShort[] = "http://www.{site host}/property/{xlid}.htm";

// Only text is lowered, so head must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != head[i]) return false;
  }
  return true;
}

// The placeholder number of a name, -1 for none.
int PlaceholderOf(std::string_view name) {
  for (int i = 0; i < 3; ++i)
    if (name == kPlaceholders[i]) return i;
  return -1;
}

}  // namespace

// Every opening brace must have a closing one, or close + 1 would wrap to 0 and the scan start
// over. Pieces own copies, so the template may outlive the text.
std::vector<ListingUrlTemplate::Piece> ListingUrlTemplate::Pieces(std::string_view text) {
  std::vector<Piece> pieces;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('{', at);
    if (open == std::string_view::npos) {
      pieces.push_back({std::string(text.substr(at)), -1});
      break;
    }
    if (open > at) pieces.push_back({std::string(text.substr(at, open - at)), -1});
    const size_t close = text.find('}', open);
    pieces.push_back({std::string(text.substr(open, close + 1 - open)),
                      PlaceholderOf(text.substr(open + 1, close - open - 1))});
    at = close + 1;
  }
  return pieces;
}

ListingUrlTemplate::ListingUrlTemplate()
    : pieces_(Pieces(kDefault)), short_pieces_(Pieces(kDefaultShort)), is_default_(true) {}

std::optional<ListingUrlTemplate> ListingUrlTemplate::Parse(std::string_view text,
                                                            std::string* why) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return ListingUrlTemplate();
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (!StartsWithNoCase(text, "http://") && !StartsWithNoCase(text, "https://"))
    return fail("the address must start with http:// or https://");
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '}') return fail("a \"}\" closes no placeholder");
    if (text[at] != '{') continue;
    const size_t close = text.find('}', at);
    // With no later opening brace, find gives npos, which is above any close. In {slug{xlid} the
    // second brace at 5 comes before the close at 10, so the text is refused.
    if (close == std::string_view::npos || text.find('{', at + 1) < close)
      return fail("a \"{\" is not closed by \"}\"");
    if (PlaceholderOf(text.substr(at + 1, close - at - 1)) < 0) {
      return fail("unknown placeholder \"" + std::string(text.substr(at, close + 1 - at)) +
                  "\" (known: {site host}, {slug}, {xlid})");
    }
    // Skips the closing brace, which the test at the top of the loop would otherwise refuse.
    at = close;
  }
  ListingUrlTemplate t;
  t.pieces_ = Pieces(text);
  // A site's own template has no separate short form: without an address the same pieces are used
  // and the slug expands to nothing.
  t.short_pieces_ = t.pieces_;
  t.is_default_ = false;
  return t;
}

std::string ListingUrlTemplate::Expand(const std::string& site_host, bool has_address,
                                       const std::string& slug, int32_t xlid) const {
  std::string out;
  for (const Piece& p : has_address ? pieces_ : short_pieces_) {
    switch (p.placeholder) {
      case 0:
        out += site_host;
        break;
      case 1:
        out += has_address ? slug : "";
        break;
      case 2:
        out += std::to_string(xlid);
        break;
      default:
        out += p.literal;
    }
  }
  return out;
}

// Other punctuation passes through unchanged. The parts "12", "Lake Shore ", "" and "IL" give
// 12-lake-shore-il; an empty first part leaves a leading dash.
std::string ListingSlug(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '-';
    joined += parts[i];
  }
  std::string slug;
  for (char c : joined) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ') c = '-';
    // Tested after spaces have become dashes, so mixed runs of both shrink to one.
    if (c == '-' && !slug.empty() && slug.back() == '-') continue;
    slug += c;
  }
  return slug;
}

}  // namespace fm
