// A listing's web address (what the QR code and the web address line carry) from the site's
// template of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fm {

// A checked template: literal text and the placeholders {site host}, {slug} and {xlid}.
class ListingUrlTemplate {
 public:
  // The address the brochures have always carried:
  //   http://www.{site host}/properties/{slug}_{xlid}.htm for a listing with an address row, and
  //   http://www.{site host}/property/{xlid}.htm for one without.
  ListingUrlTemplate();

  // A site's template; "" (or blanks) gives the default above. The template must start with
  // "http://" or "https://", and every "{" must open one of the three placeholders; otherwise
  // nullopt and a reason such as: unknown placeholder "{zip}" (known: {site host}, {slug},
  // {xlid}).
  static std::optional<ListingUrlTemplate> Parse(std::string_view text, std::string* why);

  // The address of one listing. `slug` is put in as given (see ListingSlug); a listing without an
  // address row has `has_address` false: the default then gives its short form, and a site's
  // template gets an empty slug.
  std::string Expand(const std::string& site_host, bool has_address, const std::string& slug,
                     int32_t xlid) const;

  bool IsDefault() const { return is_default_; }

 private:
  struct Piece {
    std::string literal;
    int placeholder = -1;  // 0 site host, 1 slug, 2 xlid; -1 for a literal
  };
  static std::vector<Piece> Pieces(std::string_view text);
  std::vector<Piece> pieces_;
  std::vector<Piece> short_pieces_;  // the default's form without an address row
  bool is_default_ = true;
};

// The slug of a listing: its parts (each already reduced to letters, digits and spaces, the postal
// code's slug last) joined with "-", in lower case (ASCII letters), every space made "-" and runs
// of "-" made one. {"123", "Main", "St", "", "Springfield", "IL", "62704"} gives
// "123-main-st-springfield-il-62704".
std::string ListingSlug(const std::vector<std::string>& parts);

}  // namespace fm
