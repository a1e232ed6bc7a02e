/*
 * Turns SQL text and parameter triples into commands, runs them, and reduces each result to a
 * value taken from its first row. The dbXxx_Cmd helpers share one path: RunQuery calls Run, passes
 * the open recordset to a small reader, and turns a RunError into a log line plus an empty answer.
 * QueryFirstRow builds its command separately and lets the error through, so its callers must be
 * ready for a throw. Both paths bind values through AddCmdParameter, in the order given.
 */
#include "db/query.h"

#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "db/coercion.h"
#include "db/db_log.h"

namespace fm {

namespace {

// Selects the log tag and the cursor type in RunQuery; how the row is read is decided by the
// lambda passed alongside, so the two must agree.
enum class Answer { kExists, kSingle, kRecord };

const char* Tag(Answer a) {
  switch (a) {
    case Answer::kExists:
      return "[dbRecordExists_Cmd]";
    case Answer::kSingle:
      return "[dbSingleValue_Cmd]";
    case Answer::kRecord:
      return "[err_dbMultiValueSingleRecord_Cmd]";
  }
  // Reached only by a value outside the enumerators; each case above returns.
  return "";
}

// Builds the command, runs it, and hands back the recordset; handles close themselves when an
// error leaves early.
RecordsetHandle Run(const ConnectionHandle& conn, const std::string& sql, int32_t cursorType,
                    std::initializer_list<const ParamTriple*> params) {
  CommandHandle cmd;
  NewCommand(cmd);
  cmd->CommandText = sql;
  // Absent triples take no "?" mark: with p1 and p3 given and p2 absent, p3 binds to the second
  // mark.
  for (const ParamTriple* p : params)
    if (p->type != 0) AddCmdParameter(*cmd, p->type, p->size, p->value);
  // An empty handle gives nullptr here, which makes the Open below fail with a RunError instead of
  // dereferencing it.
  cmd->ActiveConnection = conn.get();
  // The connection's timeout can only raise the command's: from the default of 30, a connection
  // set to 120 gives 120, while one set to 10 leaves 30.
  if (conn && conn->State() != adStateClosed && cmd->CommandTimeout < conn->CommandTimeout())
    cmd->CommandTimeout = conn->CommandTimeout();
  RecordsetHandle rs;
  NewRecordset(rs);
  rs->Open(*cmd, cursorType, adLockReadOnly, -1);
  // The command can go before the recordset is read, because Open has already copied the first
  // row's fields into it.
  ReleaseCommand(cmd);
  return rs;
}

// One run of a query helper; `read` turns the open recordset into the answer.
template <typename Result, typename Read>
Result RunQuery(Answer answer, const ConnectionHandle& conn, const std::string& sql,
                const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3,
                const ParamTriple& p4, const ParamTriple& p5, Result failed, Read read) {
  // Only RunError is turned into an answer, including one thrown while reading or closing; other
  // exception types pass through to the caller.
  try {
    RecordsetHandle rs =
        Run(conn, sql, answer == Answer::kExists ? adOpenForwardOnly : adOpenStatic,
            {&p1, &p2, &p3, &p4, &p5});
    // The answer is a copy, taken before the recordset is closed.
    Result result = read(*rs);
    CloseRecordset(rs);
    return result;
  } catch (const RunError& e) {
    // All five values are logged, tab-separated, even for absent triples, which show their default
    // value. They are the caller's values, before AddCmdParameter coerces its own copy.
    LogDbError(IntText(e.number()) + ":" + e.description() + "\t" + Tag(answer) + sql + "\t" +
               ValueText(p1.value) + "\t" + ValueText(p2.value) + "\t" + ValueText(p3.value) +
               "\t" + ValueText(p4.value) + "\t" + ValueText(p5.value));
    return failed;
  }
}

// Its type 0 makes Run skip it, so the shorter forms below can fill unused positions.
const ParamTriple kAbsent{};

}  // namespace

void AddCmdParameter(Command& cmd, int32_t type, int16_t size, const DbValue& value) {
  // FixParamValue works on this copy, so the caller's value stays as it was.
  DbValue copy = value;
  FixParamValue(cmd, type, size, copy);
  // The count is read before the append, so names run "@0", "@1" and so on. Binding goes by
  // position, not by these names.
  Parameter p =
      cmd.CreateParameter("@" + IntText(cmd.Parameters.Count()), type, adParamInput, size, copy);
  // Nine digits with six after the point leave three for the whole part, so 999.999999 is the
  // largest value that fits.
  if (type == adDecimal) {
    p.Precision = 9;
    p.NumericScale = 6;
  }
  cmd.Parameters.Append(std::move(p));
}

DbValue dbRecordExists_Cmd(const ConnectionHandle& conn, const std::string& sql,
                           const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3,
                           const ParamTriple& p4, const ParamTriple& p5) {
  // Only Eof is consulted, so the selected columns don't matter. Empty after a failure is distinct
  // from false, and callers that care must test for it.
  return RunQuery<DbValue>(Answer::kExists, conn, sql, p1, p2, p3, p4, p5, DbValue(),
                           [](const Recordset& rs) { return DbValue(!rs.Eof()); });
}

DbValue dbSingleValue_Cmd(const ConnectionHandle& conn, const std::string& sql,
                          const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3,
                          const ParamTriple& p4, const ParamTriple& p5) {
  return RunQuery<DbValue>(
      Answer::kSingle, conn, sql, p1, p2, p3, p4, p5, DbValue(),
      [](const Recordset& rs) { return rs.Eof() ? DbValue("") : rs.Fields().Item(0).Value; });
}

std::vector<DbValue> dbMultiValueSingleRecord_Cmd(const ConnectionHandle& conn,
                                                  const std::string& sql, const ParamTriple& p1,
                                                  const ParamTriple& p2, const ParamTriple& p3,
                                                  const ParamTriple& p4, const ParamTriple& p5) {
  return RunQuery<std::vector<DbValue>>(Answer::kRecord, conn, sql, p1, p2, p3, p4, p5, {},
                                        [](const Recordset& rs) {
                                          std::vector<DbValue> values;
                                          // No row gives the same empty vector as a failure; only
                                          // the log line distinguishes them.
                                          if (rs.Eof()) return values;
                                          for (int32_t i = 0; i < rs.Fields().Count(); ++i)
                                            values.push_back(rs.Fields().Item(i).Value);
                                          return values;
                                        });
}

DbValue dbRecordExists_Cmd1(const ConnectionHandle& conn, const std::string& sql,
                            const ParamTriple& p1) {
  return dbRecordExists_Cmd(conn, sql, p1, kAbsent, kAbsent, kAbsent, kAbsent);
}

DbValue dbRecordExists_Cmd3(const ConnectionHandle& conn, const std::string& sql,
                            const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3) {
  return dbRecordExists_Cmd(conn, sql, p1, p2, p3, kAbsent, kAbsent);
}

DbValue dbSingleValue_Cmd1(const ConnectionHandle& conn, const std::string& sql,
                           const ParamTriple& p1) {
  return dbSingleValue_Cmd(conn, sql, p1, kAbsent, kAbsent, kAbsent, kAbsent);
}

DbValue dbSingleValue_Cmd3(const ConnectionHandle& conn, const std::string& sql,
                           const ParamTriple& p1, const ParamTriple& p2, const ParamTriple& p3) {
  return dbSingleValue_Cmd(conn, sql, p1, p2, p3, kAbsent, kAbsent);
}

std::vector<DbValue> dbMultiValueSingleRecord_Cmd1(const ConnectionHandle& conn,
                                                   const std::string& sql, const ParamTriple& p1) {
  return dbMultiValueSingleRecord_Cmd(conn, sql, p1, kAbsent, kAbsent, kAbsent, kAbsent);
}

std::vector<DbValue> dbMultiValueSingleRecord_Cmd3(const ConnectionHandle& conn,
                                                   const std::string& sql, const ParamTriple& p1,
                                                   const ParamTriple& p2, const ParamTriple& p3) {
  return dbMultiValueSingleRecord_Cmd(conn, sql, p1, p2, p3, kAbsent, kAbsent);
}

const DbValue& FirstRow::operator[](std::string_view name) const {
  // Checked first so that a missing row reports 3021 and not an unknown column. RaiseProviderError
  // never returns.
  if (!found_) RaiseProviderError(adErrNoCurrentRecord);
  // With duplicate column names the first in SELECT order wins; later ones are reachable only by
  // index. The reference returned lives as long as this FirstRow.
  for (const Field& f : fields_)
    if (EqualsNoCase(f.Name, name)) return f.Value;
  RaiseProviderError(adErrItemNotFound);
}

const DbValue& FirstRow::operator[](int32_t index) const {
  if (!found_) RaiseProviderError(adErrNoCurrentRecord);
  if (index < 0 || index >= count()) RaiseProviderError(adErrItemNotFound);
  return fields_[static_cast<size_t>(index)].Value;
}

// Nothing is caught here: if a step throws, the local handles release the command and recordset
// while unwinding.
FirstRow QueryFirstRow(const ConnectionHandle& conn, const std::string& sql,
                       std::initializer_list<ParamTriple> params) {
  CommandHandle cmd;
  NewCommand(cmd);
  cmd->CommandText = sql;
  for (const ParamTriple& p : params)
    if (p.type != 0) AddCmdParameter(*cmd, p.type, p.size, p.value);
  cmd->ActiveConnection = conn.get();
  RecordsetHandle rs;
  NewRecordset(rs);
  rs->Open(*cmd, adOpenForwardOnly, adLockReadOnly, -1);
  FirstRow row;
  row.found_ = !rs->Eof();
  // Names and values are copied out, so the row stays readable after the recordset and the
  // connection are closed.
  if (row.found_)
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) row.fields_.push_back(rs->Fields().Item(i));
  CloseRecordset(rs);
  ReleaseCommand(cmd);
  return row;
}

}  // namespace fm
