#include "listing/network.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

TEST(NetworkBlockTest, BlockOfTheListingsNetwork) {
  TestCatalog catalog;
  struct Case {
    int32_t xlid;
    const char* sql;  // run before the lookup
    NetworkBlock want;
  } cases[] = {
      // Listing 98765 is in KOVA: a two-line address, phone2 before phone1.
      {98765,
       "",
       {"217-555-0002", "100 Commerce Dr", "Springfield, IL 62701", "KOVA Realty Network"}},
      // Listing 24680 is in NorthShore: one address line, phone1 only.
      {24680, "", {"847-555-0009", "", "900 Sheridan Rd, Evanston, IL 60201", "North Shore Homes"}},
      // A listing that names no network gets KOVA's block.
      {24680,
       "UPDATE property SET network = NULL WHERE XLid = 24680;",
       {"217-555-0002", "100 Commerce Dr", "Springfield, IL 62701", "KOVA Realty Network"}},
      // A network without a row, or with no address or phones: the block with those parts empty.
      {98765, "UPDATE property SET network = 'Nowhere' WHERE XLid = 98765;", {"", "", "", ""}},
      {98765, "UPDATE property SET network = '' WHERE XLid = 98765;", {"", "", "", ""}},
      {24680,
       "UPDATE property SET network = 'NorthShore' WHERE XLid = 24680;"
       "UPDATE network_info SET address = NULL, phone1 = NULL WHERE network_name = "
       "'NorthShore';",
       {"", "", "", "North Shore Homes"}},
      // Parts of only blanks are missing, so the panel sets no bullet beside them.
      {98765,
       "UPDATE property SET network = 'KOVA' WHERE XLid = 98765;"
       "UPDATE network_info SET address = '  ' || char(13, 10) || 'Springfield, IL 62701', "
       "phone1 = ' ', phone2 = NULL, company = ' ' WHERE network_name = 'KOVA';",
       {"", "", "Springfield, IL 62701", ""}},
      // Each case below starts from KOVA's row as the sample catalog holds it.
      {98765, "address = NULL", {"217-555-0002", "", "", "KOVA Realty Network"}},
      {98765,
       "phone1 = NULL, phone2 = NULL",
       {"", "100 Commerce Dr", "Springfield, IL 62701", "KOVA Realty Network"}},
      {98765,
       "phone2 = NULL",
       {"217-555-0001", "100 Commerce Dr", "Springfield, IL 62701", "KOVA Realty Network"}},
      // A blank second line leaves the head alone.
      {98765,
       "address = '100 Commerce Dr' || char(13, 10) || '  '",
       {"217-555-0002", "100 Commerce Dr", "", "KOVA Realty Network"}},
      {98765, "address = NULL, phone1 = NULL, phone2 = NULL, company = NULL", {"", "", "", ""}},
      // Of three lines, the last two stay together.
      {98765,
       "address = 'Suite 5' || char(13, 10) || '100 Commerce Dr' || char(13, 10) || "
       "'Springfield'",
       {"217-555-0002", "Suite 5", "100 Commerce Dr\r\nSpringfield", "KOVA Realty Network"}},
  };
  const SavedRows kova(catalog, "network_info", "network_name = 'KOVA'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    if (std::string(c.sql).starts_with("UPDATE")) {
      catalog.Sql(c.sql);
    } else if (*c.sql) {
      catalog.Sql("UPDATE property SET network = 'KOVA' WHERE XLid = 98765;");
      kova.Update(c.sql);
    }
    const NetworkBlock got = ReadNetworkBlock(catalog.session(), c.xlid);
    EXPECT_EQ(got.phone, c.want.phone);
    EXPECT_EQ(got.head, c.want.head);
    EXPECT_EQ(got.rest, c.want.rest);
    EXPECT_EQ(got.company, c.want.company);
  }
  // A network name longer than fifty characters is matched whole.
  const std::string long_name(60, 'N');
  catalog.Sql("INSERT INTO network_info VALUES ('" + long_name +
              "', 'Long Name Realty', 'One St', '217-555-0100', NULL, NULL);"
              "UPDATE property SET network = '" +
              long_name + "' WHERE XLid = 98765;");
  EXPECT_EQ(ReadNetworkBlock(catalog.session(), 98765).company, "Long Name Realty");
  EXPECT_EQ(catalog.LogText(), "");
  catalog.Sql("DROP TABLE network_info;");
  EXPECT_THROW(ReadNetworkBlock(catalog.session(), 98765), RunError);
}

TEST(WebAddressTextTest, AliasSubdomainOrTheSite) {
  TestCatalog catalog;
  EXPECT_EQ(WebAddressText(catalog.session(), 24680, "example.com", true),
            "northshore.example.com");
  EXPECT_EQ(WebAddressText(catalog.session(), 24680, "example.com", false), "www.example.com");
  EXPECT_EQ(WebAddressText(catalog.session(), 98765, "example.com", true), "www.example.com");
  // No network, or no row.
  EXPECT_EQ(WebAddressText(catalog.session(), 13579, "example.com", true), "www.example.com");
  EXPECT_EQ(WebAddressText(catalog.session(), -1, "example.com", true), "www.example.com");
  // The site host as configured; the alias in lower case.
  EXPECT_EQ(WebAddressText(catalog.session(), 24680, "Example.COM", true),
            "northshore.Example.COM");
  catalog.Sql("UPDATE network_coverage SET network_alias = 'MMMM';");
  EXPECT_EQ(WebAddressText(catalog.session(), 24680, "Example.COM", true), "mmmm.Example.COM");
  EXPECT_EQ(catalog.LogText(), "");
  // A failed alias lookup is logged and reads as no alias.
  catalog.Sql("DROP TABLE network_coverage;");
  EXPECT_EQ(WebAddressText(catalog.session(), 24680, "example.com", true), "www.example.com");
  EXPECT_NE(catalog.LogText().find("[dbSingleValue_Cmd]"), std::string::npos);
}

}  // namespace
}  // namespace fm
