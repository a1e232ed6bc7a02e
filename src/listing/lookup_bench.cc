// Times one catalog lookup as the program makes it (open a connection, run one parameterised
// query, close) on the embedded SQLite catalog built from sample/catalog.sql.
#include <benchmark/benchmark.h>

#include "db/connection.h"
#include "db/query.h"
#include "listing/identifiers.h"
#include "listing/web_address.h"
#include "testing/test_catalog.h"

namespace fm {
namespace {

TestCatalog& Catalog() {
  static TestCatalog* catalog = new TestCatalog();
  return *catalog;
}

void BM_XlidFromPropId(benchmark::State& state) {
  Catalog();
  XlidFromPropId(Catalog().session(),
                 "A123");  // the first lookup of a process pays the driver's connect
  for (auto _ : state) benchmark::DoNotOptimize(XlidFromPropId(Catalog().session(), "A123"));
}
BENCHMARK(BM_XlidFromPropId);

void BM_PropIdFromXlid(benchmark::State& state) {
  Catalog();
  for (auto _ : state) benchmark::DoNotOptimize(PropIdFromXlid(Catalog().session(), 98765));
}
BENCHMARK(BM_PropIdFromXlid);

void BM_PropertyUrl(benchmark::State& state) {
  Catalog();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        PropertyUrl(Catalog().session(), Catalog().settings().SiteHost, 24680));
}
BENCHMARK(BM_PropertyUrl);

void BM_AllColumnsOfAListing(benchmark::State& state) {
  Catalog();
  for (auto _ : state) {
    ConnectionHandle conn;
    OpenMainDatabase(Catalog().session(), conn, "KOVA", adModeRead);
    FirstRow row = QueryFirstRow(conn, "SELECT * FROM property WHERE XLid=?",
                                 {ParamTriple{adInteger, 0, DbValue(int32_t{98765})}});
    CloseConnection(conn);
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_AllColumnsOfAListing);

// The first lookup of a fresh process: the pool is emptied before each one.
void BM_FirstLookupOfAProcess(benchmark::State& state) {
  Catalog();
  for (auto _ : state) {
    DropPooledConnections();
    benchmark::DoNotOptimize(XlidFromPropId(Catalog().session(), "A123"));
  }
}
BENCHMARK(BM_FirstLookupOfAProcess);

}  // namespace
}  // namespace fm

BENCHMARK_MAIN();
