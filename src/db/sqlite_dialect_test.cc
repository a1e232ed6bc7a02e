/*
 * Checks the rewriting of TOP and NOLOCK through pairs of input and exact expected output, blanks
 * included.
 */
#include "db/sqlite_dialect.h"

#include <gtest/gtest.h>

namespace fm {
namespace {

TEST(SqliteDialectTest, RewritesOnlyTopAndNolock) {
  // Besides the two rewrites, the table holds texts that must come back unchanged: the same words
  // inside a literal, a bracketed name [top], a longer word that starts with "top", and a join
  // without either form. The semicolon case pins that LIMIT goes in front of it.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"SELECT TOP 1 XLid FROM property WHERE (agent_activate=1 OR agent_assure=1) AND XLid=?",
       "SELECT XLid FROM property WHERE (agent_activate=1 OR agent_assure=1) AND XLid=? LIMIT 1"},
      {"SELECT state,city FROM property (NOLOCK) WHERE XLid=?",
       "SELECT state,city FROM property WHERE XLid=?"},
      {"select top 5 a from t with (nolock) where b=?", "select a from t where b=? LIMIT 5"},
      {"SELECT TOP 2 a FROM t (NOLOCK);", "SELECT a FROM t LIMIT 2;"},
      {"SELECT a FROM t WHERE s='(NOLOCK)' AND u='TOP 1'",
       "SELECT a FROM t WHERE s='(NOLOCK)' AND u='TOP 1'"},
      {"SELECT [top] FROM t", "SELECT [top] FROM t"},
      {"SELECT topping FROM t", "SELECT topping FROM t"},
      {"SELECT network_alias FROM network_coverage nc INNER JOIN property p ON "
       "nc.network_name=p.network WHERE network_alias IS NOT NULL AND XLid=?",
       "SELECT network_alias FROM network_coverage nc INNER JOIN property p ON "
       "nc.network_name=p.network WHERE network_alias IS NOT NULL AND XLid=?"},
  };
  for (const Case& c : cases) EXPECT_EQ(SqliteDialect(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace fm
