// Whom the reader of a brochure should call. The agent variant shows a site account (the
// listing's activated agent, else its network's owner) and falls back to the listing's own
// contact columns; the seller variant shows only those columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/catalog_clock.h"

namespace fm {

// The request's say in the variant: agentInfo forces the agent's, clientInfo the seller's, and
// agentInfo wins over clientInfo; without either the listing's agent flags decide.
struct ContactChoice {
  bool agentInfo = false;
  bool clientInfo = false;
};

// Layout 02's decision: true when the listing has agent_activate or agent_assure set, or the
// request forces it. A failed lookup is logged in the catalog log and reads as no flags.
bool ListingShowsAgent(CatalogSession& catalog, int32_t xlid, ContactChoice choice);

// Layout 01's one line: "First Last  •  phone  •  phone2" for an account, else
// "name  •  phone  •  extra..." from the listing's columns; a missing (Null, blank or
// unformattable) part is left out with its separator, and the line is empty when no part is there
// or neither source has a row. The agent flags are counted on the same connection as the rest. A
// catalog failure throws RunError.
std::string ContactLine01(CatalogSession& catalog, int32_t xlid, ContactChoice choice);

// Layout 02's block: the seller's sentence, or the agent block.
struct AgentBlock {
  std::optional<std::string> name;      // none: no name and no "Listing Broker" line
  std::optional<std::string> phone;     // formatted; none when Null, blank or without digits
  std::optional<std::string> phone2;    // formatted; none when Null, blank or without digits
  std::optional<std::string> username;  // the account's; names the photo and brings the badge
};
struct Contact02 {
  bool agent = false;               // the variant ListingShowsAgent chose
  std::string seller_sentence;      // seller variant: "Contact Seller, <name> for more info:
                                    // <phones>", the missing parts left out; empty: no row, or
                                    // neither name nor phone
  std::optional<AgentBlock> block;  // agent variant: none when no source gave a row
};

// Layout 02's contact: the texts of the variant already decided (`agent`: what ListingShowsAgent
// gave, asked first on a connection of its own). A catalog failure throws RunError.
Contact02 ReadContact02Variant(CatalogSession& catalog, int32_t xlid, bool agent);

}  // namespace fm
