/*
 * Pins listing addresses down to the last character, since both tests compare finished strings
 * rather than properties of them. Slug parts go through PostalCodeSlug and ListingSlug, and the
 * result is handed to Expand together with a host and a number. The first test does this with the
 * built-in template; the second parses site templates, expands the good ones and compares the
 * exact reason given for each refused one.
 */
#include "locale/listing_url.h"

#include <gtest/gtest.h>

#include "locale/postal_codes.h"

namespace fm {
namespace {

// The addresses the brochures have always carried, from the slug's parts as the listing code
// reduces them (letters, digits and spaces; a letter of another alphabet by its Latin reading).
TEST(ListingUrl, DefaultIsTheAddressOfOld) {
  // Empty parts still take part in the join, and the runs of "-" they leave shrink to one. With
  // everything empty that single "-" is the whole slug, hence "/properties/-_98765.htm".
  const struct {
    std::vector<std::string> parts;  // number, name, suffix, "unit " + unit, city, state
    const char *postal_code, *path;
  } cases[] = {
      {{"123", "Main", "St", "", "Springfield", "IL"},
       "62704",
       "/properties/123-main-st-springfield-il-62704_98765.htm"},
      {{"123", "Main", "St", "unit 4B", "Springfield", "IL"},
       "62704",
       "/properties/123-main-st-unit-4b-springfield-il-62704_98765.htm"},
      {{"123", "Main", "St", "", "Springfield", "IL"},
       "",
       "/properties/123-main-st-springfield-il-_98765.htm"},
      {{"9", "St Marys", "Ct", "", "WinstonSalem", "NC"},
       "27101",
       "/properties/9-st-marys-ct-winstonsalem-nc-27101_98765.htm"},
      {{"1", "Lake", "St", "unit  ", "Oak  Park", "IL"},
       "60302",
       "/properties/1-lake-st-unit-oak-park-il-60302_98765.htm"},
      {{"", "", "", "", "", ""}, "", "/properties/-_98765.htm"},
      {{"12", "Piotrkowska", "", "", "Lodz", "PL"},
       "90001",
       "/properties/12-piotrkowska-lodz-pl-90001_98765.htm"},
      {{"7", "Egnatia", "", "", "thessaloniki", ""},
       "",
       "/properties/7-egnatia-thessaloniki-_98765.htm"},
      {{"55", "Lake Shore", "Dr", "unit 4B", "Evanston", "IL"},
       "627041234",
       "/properties/55-lake-shore-dr-unit-4b-evanston-il-62704-1234_98765.htm"},
      {{"123", "Main", "St", "", "Springfield", "IL"},
       "62704-1234",
       "/properties/123-main-st-springfield-il-62704_98765.htm"},
      {{"7", "Elm", "Ave", "", "", ""}, "", "/properties/7-elm-ave-_98765.htm"},
  };
  const ListingUrlTemplate url;
  EXPECT_TRUE(url.IsDefault());
  for (const auto& c : cases) {
    // A copy, because the table is const and the postal code's slug has to follow the six parts.
    // It is pushed even when empty, which leaves the "-" before "_" in "springfield-il-_98765".
    std::vector<std::string> parts = c.parts;
    parts.push_back(PostalCodeSlug(c.postal_code, "US"));
    EXPECT_EQ(url.Expand("xn--kva-example.com", true, ListingSlug(parts), 98765),
              std::string("http://www.xn--kva-example.com") + c.path);
  }
  // A listing without an address row.
  EXPECT_EQ(url.Expand("example.com", false, "", 4242), "http://www.example.com/property/4242.htm");
  std::string why;
  // Blank text must be taken as the default before the scheme check, which would otherwise refuse
  // it.
  EXPECT_TRUE(ListingUrlTemplate::Parse("", &why)->IsDefault());
  EXPECT_TRUE(ListingUrlTemplate::Parse("  ", &why)->IsDefault());
}

TEST(ListingUrl, SiteTemplates) {
  std::string why;
  const std::optional<ListingUrlTemplate> pl =
      ListingUrlTemplate::Parse("https://{site host}/oferty/{slug}_{xlid}.htm", &why);
  // ASSERT rather than EXPECT: the lines below dereference the optional, so the test has to stop
  // here if parsing failed.
  ASSERT_TRUE(pl) << why;
  EXPECT_FALSE(pl->IsDefault());
  const std::string slug = ListingSlug(
      {"104", "ul Piotrkowska", "", "unit 7", "Krakow", "", PostalCodeSlug("31-019", "PL")});
  EXPECT_EQ(slug, "104-ul-piotrkowska-unit-7-krakow-31019");
  EXPECT_EQ(pl->Expand("biuro.example.pl", true, slug, 60221),
            "https://biuro.example.pl/oferty/104-ul-piotrkowska-unit-7-krakow-31019_60221.htm");
  // Only the default has a short form. A site's template keeps its own path, so the empty slug
  // leaves "/_60221.htm".
  EXPECT_EQ(pl->Expand("biuro.example.pl", false, "", 60221),
            "https://biuro.example.pl/oferty/_60221.htm");
  // Placeholders may repeat, and letter case of the scheme does not matter.
  const auto twice = ListingUrlTemplate::Parse("HTTPS://{site host}/{xlid}/{xlid}?s={slug}", &why);
  ASSERT_TRUE(twice) << why;
  EXPECT_EQ(twice->Expand("h.example", true, "a-b", 7), "HTTPS://h.example/7/7?s=a-b");

  // Placeholder names are matched with their letter case, unlike the scheme. In "{site
  // host/{xlid}" a second "{" comes before any "}", so the first counts as unclosed, not as an
  // unknown name.
  const struct {
    const char *text, *why;
  } bad[] = {
      {"https://{site host}/{zip}/{xlid}.htm",
       "unknown placeholder \"{zip}\" (known: {site host}, {slug}, {xlid})"},
      {"https://{Site Host}/{xlid}",
       "unknown placeholder \"{Site Host}\" (known: {site host}, {slug}, {xlid})"},
      {"https://{site host/{xlid}", "a \"{\" is not closed by \"}\""},
      {"https://{site host}/{xlid", "a \"{\" is not closed by \"}\""},
      {"https://{site host}/xlid}", "a \"}\" closes no placeholder"},
      {"ftp://{site host}/{xlid}", "the address must start with http:// or https://"},
      {"{site host}/{xlid}", "the address must start with http:// or https://"},
  };
  for (const auto& b : bad) {
    // Neighbouring cases share the same reason, so text left from the previous round could pass
    // for this one's.
    why.clear();
    EXPECT_FALSE(ListingUrlTemplate::Parse(b.text, &why)) << b.text;
    EXPECT_EQ(why, b.why) << b.text;
  }
}

}  // namespace
}  // namespace fm
