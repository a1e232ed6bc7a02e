#include "listing/catalog_columns.h"

namespace fm {

const std::vector<CatalogTable>& CatalogColumnsRead() {
  // Kept beside the lookups' SQL texts: a query that reads a new column adds it here.
  static const std::vector<CatalogTable> tables = {
      {"property",
       {// keys (identifiers, every lookup)
        "XLid", "prop_id",
        // address, web address
        "street_namenumber", "unit_number", "city", "state", "zip_code", "street_number",
        "street_name", "street_suffix",
        // facts (SELECT *, read by name)
        "sale_price", "for_rent", "bedrooms", "baths_total", "feature_codes",
        "living_square_footage", "building_square_footage", "lot_square_footage",
        // network, contact
        "network", "agent_activate", "agent_assure", "agent_activate_username", "contact_name",
        "contact_phone", "contact_phone_extra1", "contact_phone_extra2", "contact_phone_extra3"}},
      {"network_info",
       {"network_name", "phone1", "phone2", "address", "company", "network_owner_username"}},
      {"network_coverage", {"network_name", "network_alias"}},
      {"user_info", {"username", "first_name", "last_name", "phone", "phone2"}},
  };
  return tables;
}

}  // namespace fm
