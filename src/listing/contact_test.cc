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
Contact02 Contact02Of(TestCatalog& catalog, int32_t xlid, ContactChoice choice) {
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
    EXPECT_EQ(Contact02Of(catalog, kOrdinary, kNoSay).seller_sentence, c.sentence);
    // The agent variant without an account falls back to the same columns.
    const Contact02 agent = Contact02Of(catalog, kOrdinary, kAgent);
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
    const Contact02 agent = Contact02Of(catalog, kAgentListing, kNoSay);
    ASSERT_TRUE(agent.block);
    EXPECT_EQ(agent.block->name, c.block_name);
  }
  EXPECT_EQ(catalog.LogText(), "");
}

TEST(ContactTest, Layout02SellerSentenceOrAgentBlock) {
  TestCatalog catalog;
  Contact02 seller = Contact02Of(catalog, kOrdinary, kNoSay);
  EXPECT_FALSE(seller.agent);
  EXPECT_EQ(seller.seller_sentence,
            "Contact Seller, Mary Major for more info: 217-555-0101  \u2022  217-555-0102x12");
  EXPECT_FALSE(seller.block);

  Contact02 agent = Contact02Of(catalog, kAgentListing, kNoSay);
  ASSERT_TRUE(agent.agent);
  ASSERT_TRUE(agent.block);
  EXPECT_EQ(agent.block->name, "John Doe");
  EXPECT_EQ(agent.block->phone, "847-555-0131");
  EXPECT_EQ(agent.block->phone2, "847-555-0132");
  EXPECT_EQ(agent.block->username, "jdoe");

  // Neither the agent nor the network has an account: the listing's contact, without photo.
  catalog.Sql("DELETE FROM user_info WHERE username = 'jdoe';");
  Contact02 fallback = Contact02Of(catalog, kAgentListing, kNoSay);
  ASSERT_TRUE(fallback.block);
  EXPECT_EQ(fallback.block->name, "Lee Listing");
  EXPECT_EQ(fallback.block->phone, "847-555-0121");
  EXPECT_EQ(fallback.block->phone2, std::nullopt);
  EXPECT_EQ(fallback.block->username, std::nullopt);
  // No source at all: the agent variant with nothing to draw.
  Contact02 none = Contact02Of(catalog, 4242, kAgent);
  EXPECT_TRUE(none.agent);
  EXPECT_FALSE(none.block);
  EXPECT_EQ(catalog.LogText(), "");
  // A failed flag lookup is logged and reads as no flags; a failed text lookup ends the drawing.
  catalog.Sql("ALTER TABLE property RENAME COLUMN agent_assure TO gone;");
  EXPECT_FALSE(ListingShowsAgent(catalog.session(), kAgentListing, kNoSay));
  EXPECT_NE(catalog.LogText().find("[dbRecordExists_Cmd]"), std::string::npos);
  EXPECT_THROW(ContactLine01(catalog.session(), kAgentListing, kNoSay), RunError);
}

// What a drawing reads of the contact: the agent decision, layout 01's line and layout 02's texts.
ListingSheet ContactSheet(TestCatalog& catalog, int32_t xlid, ContactChoice choice) {
  WebRootSearch web_root(catalog.folder());
  SheetRequest request;
  request.parts = {SheetPart::kAgentDecision, SheetPart::kContactLine, SheetPart::kContactBlock};
  request.choice = choice;
  ListingSheet sheet =
      ReadListingSheet(catalog.session(), "example.com", web_root, {xlid, ""}, request);
  if (sheet.failure) std::rethrow_exception(sheet.failure);
  return sheet;
}

const std::string kSep = "  \u2022  ";
const std::string kJohnLine = "John Doe" + kSep + "847-555-0131" + kSep + "847-555-0132";
const std::string kKimLine = "Kim Owner" + kSep + "217-555-0141" + kSep + "217-555-0142";
// The extra phone, "217-555-0102 ext 12", has 12 digits: a ten-digit number with an extension.
const std::string kMaryPhones = "217-555-0101" + kSep + "217-555-0102x12";
const std::string kMaryLine = "Mary Major" + kSep + kMaryPhones;
constexpr int32_t kSparse = 13579;  // no network, Null contact phone

// The listing's agent flags and the request's say decide the variant; layout 01 takes the same
// decision with its own count, so its line shows the agent account exactly when the page shows
// the agent.
TEST(ContactTest, AgentDecisionTable) {
  TestCatalog catalog;
  // Copies of the ordinary listing (no agent name, network KOVA) with each pair of agent flags.
  catalog.Sql(
      "CREATE TABLE copy AS SELECT * FROM property WHERE XLid = 98765;"
      "UPDATE copy SET XLid = 90010, agent_activate = 1, agent_assure = 0;"
      "INSERT INTO property SELECT * FROM copy;"
      "UPDATE copy SET XLid = 90001, agent_activate = 0, agent_assure = 1;"
      "INSERT INTO property SELECT * FROM copy;"
      "UPDATE copy SET XLid = 90011, agent_activate = 1, agent_assure = 1;"
      "INSERT INTO property SELECT * FROM copy;"
      "UPDATE copy SET XLid = 90099, agent_activate = NULL, agent_assure = NULL;"
      "INSERT INTO property SELECT * FROM copy;");
  constexpr int32_t kNone = kOrdinary, kActivate = 90010, kAssure = 90001, kBothFlags = 90011,
                    kNulls = 90099;
  struct Case {
    int32_t xlid;
    ContactChoice choice;
    bool agent;
  } cases[] = {
      {kNone, kNoSay, false},      {kActivate, kNoSay, true},   {kAssure, kNoSay, true},
      {kBothFlags, kNoSay, true},  {kNulls, kNoSay, false},     {kNone, kAgent, true},
      {kActivate, kClient, false}, {kAssure, kClient, false},   {kNone, kBoth, true},
      {kActivate, kBoth, true},    {kBothFlags, kClient, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xlid) + " " + std::to_string(c.choice.agentInfo) +
                 std::to_string(c.choice.clientInfo));
    const ListingSheet sheet = ContactSheet(catalog, c.xlid, c.choice);
    EXPECT_EQ(sheet.shows_agent, c.agent);
    // The agent variant finds the network owner's account; the seller variant the listing's.
    EXPECT_EQ(sheet.contact_line, c.agent ? kKimLine : kMaryLine);
  }
  EXPECT_EQ(catalog.LogText(), "");
}

// Agent account, then the network owner's account, then the listing's own contact columns.
TEST(ContactTest, SourcesInTheirOrder) {
  TestCatalog catalog;
  struct Case {
    const char* sql;
    std::string line;
  } cases[] = {
      {"", kJohnLine},
      // The agent has no account: the network's owner.
      {"DELETE FROM user_info WHERE username = 'jdoe';"
       "UPDATE network_info SET network_owner_username = 'kovaowner' "
       "WHERE network_name = 'NorthShore';",
       kKimLine},
      // No agent name at all: the owner as well.
      {"UPDATE property SET agent_activate_username = NULL WHERE XLid = 24680;"
       "UPDATE network_info SET network_owner_username = 'kovaowner' "
       "WHERE network_name = 'NorthShore';",
       kKimLine},
      // The owner has no account either: the listing's contact.
      {"DELETE FROM user_info WHERE username = 'jdoe';"
       "UPDATE network_info SET network_owner_username = 'nobody' "
       "WHERE network_name = 'NorthShore';",
       "Lee Listing" + kSep + "847-555-0121"},
      // A Null owner is no owner.
      {"DELETE FROM user_info WHERE username = 'jdoe';", "Lee Listing" + kSep + "847-555-0121"},
      // An empty owner name matches no account, not even an account with an empty name.
      {"DELETE FROM user_info WHERE username = 'jdoe';"
       "INSERT INTO user_info VALUES ('', 'Empty', 'Name', '111-555-0000', NULL);"
       "UPDATE network_info SET network_owner_username = '' WHERE network_name = 'NorthShore';",
       "Lee Listing" + kSep + "847-555-0121"},
  };
  const SavedRows users(catalog, "user_info"), networks(catalog, "network_info"),
      listings(catalog, "property");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    catalog.Sql(c.sql);
    EXPECT_EQ(ContactSheet(catalog, kAgentListing, kNoSay).contact_line, c.line);
    for (const SavedRows* saved : {&users, &networks, &listings}) saved->Restore();
  }
  // The seller variant uses the listing's columns even when the listing has an agent account.
  EXPECT_EQ(ContactSheet(catalog, kAgentListing, kClient).contact_line,
            "Lee Listing" + kSep + "847-555-0121");
  EXPECT_EQ(catalog.LogText(), "");
}

// Names in any alphabet reach the line as the catalog holds them.
TEST(ContactTest, NamesOfEveryAlphabetAsWritten) {
  TestCatalog catalog;
  const struct {
    const char* first;
    const char* last;
  } cases[] = {
      {"\u0141ukasz", "Wr\u00f3bel"},
      {"\u0395\u03bb\u03ad\u03bd\u03b7",
       "\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5"},
      {"Nguy\u1ec5n", "Th\u1ecb H\u1ed3ng"},
      {"\u0418\u0432\u0430\u043d", "\u041f\u0435\u0442\u0440\u043e\u0432"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    catalog.Sql(std::string("UPDATE user_info SET first_name = '") + c.first + "', last_name = '" +
                c.last + "' WHERE username = 'jdoe';");
    EXPECT_EQ(ContactSheet(catalog, kAgentListing, kNoSay).contact_line,
              std::string(c.first) + " " + c.last + kSep + "847-555-0131" + kSep +
                  "847-555-0132");
  }
}

// Layout 01's line from sparse rows: each missing part is left out with its separator.
TEST(ContactTest, NullsInLayout01) {
  TestCatalog catalog;
  struct Case {
    int32_t xlid;
    const char* sql;
    std::string line;
  } cases[] = {
      {kSparse, "", "Sam Seller"},
      {kSparse, "UPDATE property SET contact_name = NULL WHERE XLid = 13579;", ""},
      {kAgentListing,
       "UPDATE user_info SET first_name = NULL, last_name = NULL WHERE username = 'jdoe';",
       "847-555-0131" + kSep + "847-555-0132"},
      {kAgentListing,
       "UPDATE user_info SET first_name = 'John', last_name = 'Doe', phone = NULL, "
       "phone2 = 'none' WHERE username = 'jdoe';",
       "John Doe"},
      {kOrdinary,
       "UPDATE property SET contact_phone_extra1 = NULL, contact_phone_extra2 = '217.555.0103', "
       "contact_phone_extra3 = '' "
       "WHERE XLid = 98765;",
       "Mary Major" + kSep + "217-555-0101" + kSep + "217-555-0103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    catalog.Sql(c.sql);
    EXPECT_EQ(ContactSheet(catalog, c.xlid, kNoSay).contact_line, c.line);
  }
}

// No listing, no contact, in either variant.
TEST(ContactTest, MissingListingHasNoContact) {
  TestCatalog catalog;
  for (ContactChoice choice : {kNoSay, kAgent, kClient}) {
    for (int32_t xlid : {-1, 55555}) {
      SCOPED_TRACE(std::to_string(xlid) + " " + std::to_string(choice.agentInfo) +
                   std::to_string(choice.clientInfo));
      const ListingSheet sheet = ContactSheet(catalog, xlid, choice);
      EXPECT_EQ(sheet.contact_line, "");
      EXPECT_EQ(sheet.contact.seller_sentence, "");
      EXPECT_FALSE(sheet.contact.block);
    }
  }
}

// Layout 02's agent block from the account's or the listing's columns, each part only when
// there.
TEST(ContactTest, AgentBlockParts) {
  TestCatalog catalog;
  struct Case {
    const char* sql;
    AgentBlock want;
  } cases[] = {
      {"", {"John Doe", "847-555-0131", "847-555-0132", "jdoe"}},
      {"UPDATE user_info SET phone = NULL, phone2 = NULL WHERE username = 'jdoe';",
       {"John Doe", std::nullopt, std::nullopt, "jdoe"}},
      {"UPDATE user_info SET first_name = NULL, last_name = NULL, phone2 = NULL "
       "WHERE username = 'jdoe';",
       {std::nullopt, "847-555-0131", std::nullopt, "jdoe"}},
      {"UPDATE user_info SET username = '../outside' WHERE username = 'jdoe';"
       "UPDATE property SET agent_activate_username = '../outside' WHERE XLid = 24680;",
       {"John Doe", "847-555-0131", "847-555-0132", "../outside"}},
      // With no account to show, the listing's contact: no username, so no photo or badge.
      {"DELETE FROM user_info WHERE username = '../outside';",
       {"Lee Listing", "847-555-0121", std::nullopt, std::nullopt}},
      {"UPDATE property SET contact_phone_extra1 = '847 555 0122', contact_phone_extra2 = "
       "'847-555-0123' WHERE XLid = 24680;",
       {"Lee Listing", "847-555-0121", "847-555-0122", std::nullopt}},
      {"UPDATE property SET contact_name = NULL, contact_phone = NULL WHERE XLid = 24680;",
       {std::nullopt, std::nullopt, "847-555-0122", std::nullopt}},
  };
  const SavedRows users(catalog, "user_info");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The account's cases each start from the saved accounts; the listing's add up.
    if (std::string(c.sql).starts_with("UPDATE user_info")) users.Restore();
    catalog.Sql(c.sql);
    const Contact02 got = ContactSheet(catalog, kAgentListing, kNoSay).contact;
    EXPECT_TRUE(got.agent);
    ASSERT_TRUE(got.block);
    EXPECT_EQ(got.block->name, c.want.name);
    EXPECT_EQ(got.block->phone, c.want.phone);
    EXPECT_EQ(got.block->phone2, c.want.phone2);
    EXPECT_EQ(got.block->username, c.want.username);
  }
}

// Layout 02's seller sentence: a missing phone or name is left out with the words that lead to
// it; with neither, there is no sentence.
TEST(ContactTest, SellerSentenceOfLayout02) {
  TestCatalog catalog;
  struct Case {
    int32_t xlid;
    ContactChoice choice;
    const char* sql;
    std::string text;
  } cases[] = {
      {kOrdinary, kNoSay, "", "Contact Seller, Mary Major for more info: " + kMaryPhones},
      {kAgentListing, kClient, "", "Contact Seller, Lee Listing for more info: 847-555-0121"},
      {kSparse, kNoSay, "", "Contact Seller, Sam Seller"},
      {kSparse, kNoSay,
       "UPDATE property SET contact_phone_extra2 = '217-555-0104' WHERE XLid = 13579;",
       "Contact Seller, Sam Seller for more info: 217-555-0104"},
      {kSparse, kNoSay, "UPDATE property SET contact_name = NULL WHERE XLid = 13579;",
       "Contact Seller for more info: 217-555-0104"},
      {kSparse, kNoSay, "UPDATE property SET contact_phone_extra2 = 'n/a' WHERE XLid = 13579;",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (*c.sql) catalog.Sql(c.sql);
    const Contact02 got = ContactSheet(catalog, c.xlid, c.choice).contact;
    EXPECT_FALSE(got.agent);
    EXPECT_EQ(got.seller_sentence, c.text);
  }
  EXPECT_EQ(catalog.LogText(), "");
}

}  // namespace
}  // namespace fm
