#include "listing/contact.h"

#include <vector>

#include "db/coercion.h"
#include "db/connection.h"
#include "db/query.h"
#include "listing/catalog_read.h"
#include "listing/formatting.h"
#include "listing/network_owner.h"

namespace fm {

namespace {

const char kAgentFlagsExistSql[] =
    "SELECT TOP 1 XLid FROM property WHERE (agent_activate=1 OR agent_assure=1) AND XLid=?";
const char kAgentFlagsCountSql[] =
    "SELECT COUNT(*) FROM property WHERE XLid=? AND (agent_activate=1 OR agent_assure=1)";
// Sources of the agent variant, tried in this order; both give first name, last name, phone,
// phone2 and username by position.
const char kAgentAccountSql[] =
    "SELECT u.first_name, u.last_name, u.phone, u.phone2, u.username FROM user_info u "
    "INNER JOIN property p ON u.username=p.agent_activate_username WHERE p.XLid=?";
const char kOwnerAccountSql[] =
    "SELECT first_name, last_name, phone, phone2, username FROM user_info WHERE username=?";
// The listing's own contact: name, phone and three extra phones by position.
const char kListingContactSql[] =
    "SELECT contact_name, contact_phone, contact_phone_extra1, contact_phone_extra2, "
    "contact_phone_extra3 FROM property WHERE XLid=?";

const char kSeparator[] = "  \u2022  ";

bool DecideAgentVariant(bool flags_set, ContactChoice choice) {
  bool result = flags_set;
  if (choice.clientInfo) result = false;
  if (choice.agentInfo) result = true;
  return result;
}

// The first account source that gives a row: the listing's activated agent, then the owner of
// its network (an empty owner name is bound as Null and matches nothing).
FirstRow AccountRow(CatalogSession& catalog, const ConnectionHandle& conn, int32_t xlid) {
  FirstRow agent = QueryFirstRow(conn, kAgentAccountSql, {ListingKey(xlid)});
  if (agent.found()) return agent;
  return QueryFirstRow(conn, kOwnerAccountSql, {TextKey(NetworkOwnerUsername(catalog, xlid))});
}

FirstRow ListingContactRow(CatalogSession& catalog, const ConnectionHandle& conn, int32_t xlid) {
  return QueryFirstRow(conn, kListingContactSql, {ListingKey(xlid)});
}

// First and last name, a blank between them only when both are there.
std::string AccountName(const FirstRow& account) {
  return JoinPresent({NullToEmpty(account[0]), NullToEmpty(account[1])}, " ");
}

// The formatted phones of columns first to last, in order; a Null one, or one that formats to
// nothing, is missing.
std::vector<std::string> Phones(const FirstRow& row, int32_t first, int32_t last) {
  std::vector<std::string> phones;
  for (int32_t i = first; i <= last; ++i) phones.push_back(FormatPhone(NullToEmpty(row[i])));
  return phones;
}

// A name followed by phones, the separator only between parts that are there.
std::string NameAndPhones(const std::string& name, std::vector<std::string> phones) {
  phones.insert(phones.begin(), name);
  return JoinPresent(phones, kSeparator);
}

// A text that is missing, or only blanks, gives none.
std::optional<std::string> PresentOrNone(std::string text) {
  if (!IsPresent(text)) return std::nullopt;
  return text;
}

std::optional<std::string> TextOf(const DbValue& value) {
  return PresentOrNone(NullToEmpty(value));
}

std::optional<std::string> PhoneOf(const DbValue& value) {
  return PresentOrNone(FormatPhone(NullToEmpty(value)));
}

// "Contact Seller, <name> for more info: <phones>"; without a name "Contact Seller for more
// info: <phones>", without phones "Contact Seller, <name>", and nothing without either.
std::string SellerSentence(const FirstRow& listing) {
  const std::string name = NullToEmpty(listing[0]);
  const std::string phones = JoinPresent(Phones(listing, 1, 4), kSeparator);
  if (!IsPresent(name) && phones.empty()) return "";
  std::string sentence = "Contact Seller";
  if (IsPresent(name)) sentence += ", " + name;
  if (!phones.empty()) sentence += " for more info: " + phones;
  return sentence;
}

}  // namespace

bool ListingShowsAgent(CatalogSession& catalog, int32_t xlid, ContactChoice choice) {
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  const DbValue exists = dbRecordExists_Cmd1(conn, kAgentFlagsExistSql, ListingKey(xlid));
  CloseConnection(conn);
  const bool* found = exists.get_if<bool>();
  return DecideAgentVariant(found != nullptr && *found, choice);
}

std::string ContactLine01(CatalogSession& catalog, int32_t xlid, ContactChoice choice) {
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  const FirstRow count = QueryFirstRow(conn, kAgentFlagsCountSql, {ListingKey(xlid)});
  const bool flags_set = count.found() && count[0].Number() > 0;

  std::string text;
  std::optional<FirstRow> account;
  if (DecideAgentVariant(flags_set, choice)) account = AccountRow(catalog, conn, xlid);
  if (account && account->found()) {
    text = NameAndPhones(AccountName(*account), Phones(*account, 2, 3));
  } else {
    // The listing's own contact: name, main phone, then its extra phones.
    const FirstRow listing = ListingContactRow(catalog, conn, xlid);
    if (listing.found()) text = NameAndPhones(NullToEmpty(listing[0]), Phones(listing, 1, 4));
  }
  CloseConnection(conn);
  return text;
}

Contact02 ReadContact02Variant(CatalogSession& catalog, int32_t xlid, bool agent) {
  Contact02 contact;
  contact.agent = agent;
  ConnectionHandle conn;
  OpenMainDatabase(catalog, conn, "KOVA", adModeRead);
  if (!contact.agent) {
    const FirstRow listing = ListingContactRow(catalog, conn, xlid);
    CloseConnection(conn);
    if (listing.found()) contact.seller_sentence = SellerSentence(listing);
    return contact;
  }
  // A missing name or username leaves out its parts.
  if (FirstRow account = AccountRow(catalog, conn, xlid); account.found()) {
    contact.block = AgentBlock{PresentOrNone(AccountName(account)), PhoneOf(account[2]),
                               PhoneOf(account[3]), TextOf(account[4])};
  } else if (FirstRow listing = ListingContactRow(catalog, conn, xlid); listing.found()) {
    contact.block =
        AgentBlock{TextOf(listing[0]), PhoneOf(listing[1]), PhoneOf(listing[2]), std::nullopt};
  }
  CloseConnection(conn);
  return contact;
}

}  // namespace fm
