/*
 * Rewrites a T-SQL text for SQLite in one pass from left to right, copying into out whatever it
 * does not recognise. Quoted stretches are copied whole, so words inside them are not taken for
 * syntax. A TOP count is taken out where it stands and kept in limit until the end, because LIMIT
 * belongs behind the whole statement.
 */
#include "db/sqlite_dialect.h"

#include "base/text.h"

namespace fm {

namespace {

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return i;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Matches whole words in either case: "top" is found in "TOP 5" but not in "topping". The length
// test comes first, so substr stays within the text.
bool WordAt(std::string_view s, size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  if (!EqualsNoCase(s.substr(i, word.size()), word)) return false;
  if (i > 0 && IsWordChar(s[i - 1])) return false;
  return i + word.size() == s.size() || !IsWordChar(s[i + word.size()]);
}

}  // namespace

std::string SqliteDialect(std::string_view sql) {
  std::string out;
  std::string limit;
  size_t i = 0;
  bool seen_select = false;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {  // literals and quoted names pass unchanged
      char close = c == '[' ? ']' : c;
      // An unclosed quote runs to the end of the text. A doubled quote needs no case of its own:
      // 'it''s' passes as two literals side by side.
      size_t end = sql.find(close, i + 1);
      end = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, end - i));
      i = end;
      continue;
    }
    // Only the first SELECT is looked at; a TOP in a later subquery is copied as it stands.
    if (!seen_select && WordAt(sql, i, "select")) {
      seen_select = true;
      out.append(sql.substr(i, 6));
      i += 6;
      size_t j = SkipSpace(sql, i);
      if (j > i && WordAt(sql, j, "top")) {
        size_t k = SkipSpace(sql, j + 3);
        size_t digits = k;
        while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9') ++digits;
        // TOP counts only with plain digits that end before a non-word character, so "TOP (5)"
        // stays unchanged.
        if (digits > k && digits < sql.size() && !IsWordChar(sql[digits])) {
          limit = std::string(sql.substr(k, digits - k));
          i = digits;  // the blank after the number stays
        }
      }
      continue;
    }
    if (c == '(') {
      size_t j = SkipSpace(sql, i + 1);
      if (WordAt(sql, j, "nolock")) {
        size_t k = SkipSpace(sql, j + 6);
        if (k < sql.size() && sql[k] == ')') {
          // Drop the hint with the blanks before it (and a "WITH" that introduces it).
          while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
          if (out.size() >= 4 &&
              EqualsNoCase(std::string_view(out).substr(out.size() - 4), "with") &&
              (out.size() == 4 || !IsWordChar(out[out.size() - 5]))) {
            out.resize(out.size() - 4);
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
          }
          i = k + 1;
          continue;
        }
      }
    }
    out.push_back(c);
    ++i;
  }
  if (!limit.empty()) {
    // LIMIT must go before a closing semicolon and blanks: "SELECT a FROM t;" with limit 2 becomes
    // "SELECT a FROM t LIMIT 2;".
    size_t end = out.size();
    while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == ';' || out[end - 1] == '\r' ||
                       out[end - 1] == '\n' || out[end - 1] == '\t'))
      --end;
    std::string tail = out.substr(end);
    out = out.substr(0, end) + " LIMIT " + limit + tail;
  }
  return out;
}

}  // namespace fm
