#include "listing/contact.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/run_error.h"
#include "listing/listing_sheet.h"
#include "listing/web_address.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

// Listing 98765: no agent flags, network KOVA owned by kovaowner, contact Mary Major.
// Listing 24680: agent_activate set, agent jdoe, network without owner, contact Lee Listing.
constexpr int32_t kOrdinary = 98765;
constexpr int32_t kAgentListing = 24680;
const ContactChoice kNoSay{}, kAgent{true, false}, kClient{false, true}, kBoth{true, true};

// Layout 02's contact as a drawing reads it: the agent decision, then the texts of its variant.
Contact02 ReadContact02(TestCatalog& catalog, int32_t xlid, ContactChoice choice) {
  WebRootSearch web_root(catalog.folder());
  SheetRequest request;
  request.parts = {SheetPart::kAgentDecision, SheetPart::kContactBlock};
  request.choice = choice;
  const ListingSheet sheet =
      ReadListingSheet(catalog.session(), "example.com", web_root, {xlid, ""}, request);
  if (sheet.failure) std::rethrow_exception(sheet.failure);
  return sheet.contact;
}

TEST(ContactTest, Layout01LineBySourceAndChoice) {
  TestCatalog catalog;
  const std::string mary = "Mary Major  \u2022  217-555-0101  \u2022  217-555-0102x12";
  const std::string kim = "Kim Owner  \u2022  217-555-0141  \u2022  217-555-0142";
  const std::string john = "John Doe  \u2022  847-555-0131  \u2022  847-555-0132";
  const std::string lee = "Lee Listing  \u2022  847-555-0121";
  struct Case {
    int32_t xlid;
    ContactChoice choice;
    std::string line;
  } cases[] = {
      {kOrdinary, kNoSay, mary},     {kOrdinary, kAgent, kim},      {kOrdinary, kBoth, kim},
      {kAgentListing, kNoSay, john}, {kAgentListing, kClient, lee}, {4242, kNoSay, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xlid) + " " + std::to_string(c.choice.agentInfo) +
                 std::to_string(c.choice.clientInfo));
    EXPECT_EQ(ContactLine01(catalog.session(), c.xlid, c.choice), c.line);
  }
  // An owner's username longer than fifty characters (e-mail style) still finds the account.
  const std::string email = "kim.owner.of.the.kova.realty.network@mail.example-homes.com";
  ASSERT_GT(email.size(), 50u);
  catalog.Sql("UPDATE user_info SET username = '" + email +
              "' WHERE username = 'kovaowner';"
              "UPDATE network_info SET network_owner_username = '" +
              email + "';");
  EXPECT_EQ(ContactLine01(catalog.session(), kOrdinary, kAgent), kim);
  EXPECT_EQ(catalog.LogText(), "");
}

// Every text joined from parts sets its separator only between two parts that are there; a Null,
// blank or digitless value is missing, and no part at all gives no text.
TEST(ContactTest, SeparatorsOnlyBetweenPresentParts) {
  TestCatalog catalog;
  const std::string sep = "  \u2022  ";
  // The listing's own contact: name, main phone, first extra phone.
  struct ListingCase {
    const char* name;
    const char* phone;
    const char* extra;
    std::string line01;
    std::string sentence;
    std::optional<std::string> block_name, block_phone;
  } listing_cases[] = {
      {"'Mary Major'", "'217-555-0101'", "'217-555-0102'",
       "Mary Major" + sep + "217-555-0101" + sep + "217-555-0102",
       "Contact Seller, Mary Major for more info: 217-555-0101" + sep + "217-555-0102",
       "Mary Major", "217-555-0101"},
      {"'Mary Major'", "NULL", "NULL", "Mary Major", "Contact Seller, Mary Major", "Mary Major",
       std::nullopt},
      {"'Mary Major'", "'n/a'", "'217-555-0102'", "Mary Major" + sep + "217-555-0102",
       "Contact Seller, Mary Major for more info: 217-555-0102", "Mary Major", std::nullopt},
      {"NULL", "'217-555-0101'", "NULL", "217-555-0101",
       "Contact Seller for more info: 217-555-0101", std::nullopt, "217-555-0101"},
      {"'   '", "NULL", "'217-555-0102'", "217-555-0102",
       "Contact Seller for more info: 217-555-0102", std::nullopt, std::nullopt},
      {"NULL", "' '", "NULL", "", "", std::nullopt, std::nullopt},
  };
  catalog.Sql("UPDATE network_info SET network_owner_username = NULL;");
  for (const ListingCase& c : listing_cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.phone + " " + c.extra);
    catalog.Sql(std::string("UPDATE property SET contact_name = ") + c.name + ", contact_phone = " +
                c.phone + ", contact_phone_extra1 = " + c.extra + " WHERE XLid = 98765;");
    EXPECT_EQ(ContactLine01(catalog.session(), kOrdinary, kNoSay), c.line01);
    EXPECT_EQ(ReadContact02(catalog, kOrdinary, kNoSay).seller_sentence, c.sentence);
    // The agent variant without an account falls back to the same columns.
    const Contact02 agent = ReadContact02(catalog, kOrdinary, kAgent);
    ASSERT_TRUE(agent.block);
    EXPECT_EQ(agent.block->name, c.block_name);
    EXPECT_EQ(agent.block->phone, c.block_phone);
  }
  // An account: first and last name, phone, phone2.
  struct AccountCase {
    const char* first;
    const char* last;
    const char* phone;
    const char* phone2;
    std::string line01;
    std::optional<std::string> block_name;
  } account_cases[] = {
      {"'John'", "'Doe'", "'847-555-0131'", "'847-555-0132'",
       "John Doe" + sep + "847-555-0131" + sep + "847-555-0132", "John Doe"},
      {"NULL", "'Doe'", "'847-555-0131'", "NULL", "Doe" + sep + "847-555-0131", "Doe"},
      {"'John'", "' '", "NULL", "'847-555-0132'", "John" + sep + "847-555-0132", "John"},
      {"NULL", "NULL", "'847-555-0131'", "NULL", "847-555-0131", std::nullopt},
      {"''", "NULL", "NULL", "'  '", "", std::nullopt},
  };
  for (const AccountCase& c : account_cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.last + " " + c.phone + " " + c.phone2);
    catalog.Sql(std::string("UPDATE user_info SET first_name = ") + c.first +
                ", last_name = " + c.last + ", phone = " + c.phone + ", phone2 = " + c.phone2 +
                " WHERE username = 'jdoe';");
    EXPECT_EQ(ContactLine01(catalog.session(), kAgentListing, kNoSay), c.line01);
    const Contact02 agent = ReadContact02(catalog, kAgentListing, kNoSay);
    ASSERT_TRUE(agent.block);
    EXPECT_EQ(agent.block->name, c.block_name);
  }
  EXPECT_EQ(catalog.LogText(), "");
}

TEST(ContactTest, Layout02SellerSentenceOrAgentBlock) {
  TestCatalog catalog;
  Contact02 seller = ReadContact02(catalog, kOrdinary, kNoSay);
  EXPECT_FALSE(seller.agent);
  EXPECT_EQ(seller.seller_sentence,
            "Contact Seller, Mary Major for more info: 217-555-0101  \u2022  217-555-0102x12");
  EXPECT_FALSE(seller.block);

  Contact02 agent = ReadContact02(catalog, kAgentListing, kNoSay);
  ASSERT_TRUE(agent.agent);
  ASSERT_TRUE(agent.block);
  EXPECT_EQ(agent.block->name, "John Doe");
  EXPECT_EQ(agent.block->phone, "847-555-0131");
  EXPECT_EQ(agent.block->phone2, "847-555-0132");
  EXPECT_EQ(agent.block->username, "jdoe");

  // Neither the agent nor the network has an account: the listing's contact, without photo.
  catalog.Sql("DELETE FROM user_info WHERE username = 'jdoe';");
  Contact02 fallback = ReadContact02(catalog, kAgentListing, kNoSay);
  ASSERT_TRUE(fallback.block);
  EXPECT_EQ(fallback.block->name, "Lee Listing");
  EXPECT_EQ(fallback.block->phone, "847-555-0121");
  EXPECT_EQ(fallback.block->phone2, std::nullopt);
  EXPECT_EQ(fallback.block->username, std::nullopt);
  // No source at all: the agent variant with nothing to draw.
  Contact02 none = ReadContact02(catalog, 4242, kAgent);
  EXPECT_TRUE(none.agent);
  EXPECT_FALSE(none.block);
  EXPECT_EQ(catalog.LogText(), "");
  // A failed flag lookup is logged and reads as no flags; a failed text lookup ends the drawing.
  catalog.Sql("ALTER TABLE property RENAME COLUMN agent_assure TO gone;");
  EXPECT_FALSE(ListingShowsAgent(catalog.session(), kAgentListing, kNoSay));
  EXPECT_NE(catalog.LogText().find("[dbRecordExists_Cmd]"), std::string::npos);
  EXPECT_THROW(ContactLine01(catalog.session(), kAgentListing, kNoSay), RunError);
}

}  // namespace
}  // namespace fm
