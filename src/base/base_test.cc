/*
 * Fixes exact results for number reading and rounding, text conversion and search, date text, file
 * access and run errors. The tests share no state: the pure helpers get tables or single calls,
 * and the file tests make their own temporary files and read them back through the same helpers,
 * so a broken WriteAll or AppendWhole can also show up as a failed read. Two ways of failing are
 * kept apart: an empty or false result, as from ToInt32 and ParseDateText, and a thrown RunError,
 * as from CLng and ClaimFreshName.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "base/files.h"
#include "base/numeric.h"
#include "base/run_error.h"
#include "base/text.h"
#include "base/vbdate.h"
#include "testing/temp_folder.h"

namespace fm {
namespace {

// Spaces, tabs and line feeds are skipped even inside a number, so "\t-4\n5" gives -45, but a
// carriage return is not, so "\r1" gives 0. Reading stops at the first character that cannot
// continue the number, and an exponent mark without digits is dropped: "1e+" is 1. Four hex digits
// are taken as a signed 16-bit value, so &HFFFF is -1 while &H10000 is 65536.
TEST(NumericValue, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"abc", 0},       {"12abc", 12},     {" 1 2 3", 123},   {"\t-4\n5", -45},
      {"+7", 7},        {"--5", 0},       {"1.5", 1.5},      {".5", 0.5},       {"-.5", -0.5},
      {"1.2.3", 1.2},   {"1e3", 1000},    {"1D2", 100},      {"2.5E-1", 0.25},  {"1e", 1},
      {"1e+", 1},       {"&H1F", 31},     {"&hff", 255},     {"&O17", 15},      {"&HFFFF", -1},
      {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&Hz", 0},     {"&", 0},          {"1 .0", 1},
      {"1,000", 1},     {"01", 1},        {"1.0", 1},        {"\r1", 0},        {".", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
  // The exponent itself exceeds 32 bits; it must end as infinity and not wrap into a finite
  // number.
  EXPECT_TRUE(std::isinf(NumericValue("1e999999999999")));
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(ToInt32(12.5), 12);
  EXPECT_EQ(ToInt32(13.5), 14);
  EXPECT_EQ(ToInt32(-2.5), -2);
  EXPECT_EQ(ToInt32(2147483647.4), 2147483647);
  // The range applies to the rounded value: 2147483647.5 goes up to the even 2147483648, which no
  // longer fits, while -2147483648.5 goes to the even -2147483648, which does.
  EXPECT_FALSE(ToInt32(2147483647.5).has_value());
  EXPECT_EQ(ToInt32(-2147483648.5), -2147483648);
  EXPECT_FALSE(ToInt32(-2147483649.0).has_value());
  EXPECT_FALSE(ToInt32(NAN).has_value());
  EXPECT_THROW(CLng(3e9), RunError);
  try {
    CLng(-3e9);
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 6);
  }
  EXPECT_EQ(CLngLng(3e9 + 0.5), 3000000000);
  EXPECT_EQ(CLngLng(-4.5e15), -4500000000000000);
  EXPECT_EQ(CLngLng(-9223372036854775808.0), INT64_MIN);
  // INT64_MAX has no exact double and becomes 2^63 when converted, so a range check must refuse
  // 2^63 itself; -2^63 is exact and fits.
  EXPECT_THROW(CLngLng(9223372036854775808.0), RunError);
  EXPECT_THROW(CLngLng(NAN), RunError);
}

TEST(NumberText, FifteenSignificantDigits) {
  EXPECT_EQ(NumberText(2.5), "2.5");
  EXPECT_EQ(NumberText(1234567), "1234567");
  // The sum is 0.30000000000000004 at 17 digits; fifteen digits hide the binary error.
  EXPECT_EQ(NumberText(0.1 + 0.2), "0.3");
  EXPECT_EQ(NumberText(-0.0), "0");
  EXPECT_EQ(NumberText(1e20), "1E+20");
  EXPECT_EQ(NumberText(250000.5, 7), "250000.5");
}

TEST(Text, Cp1252RoundTripsThroughUtf8) {
  std::string all;
  // This takes in the bytes Windows-1252 leaves undefined, such as 0x81, which must also come back
  // unchanged.
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("\xE9"), "\xC3\xA9");
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8ToCp1252("\xE9\xAB\x98"), "?");      // U+9AD8 has no byte
  EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");            // cut short
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80x"), "?x");  // beyond the code page
}

// Well-formed UTF-8 gives its characters; any byte that starts no well-formed sequence is one
// Windows-1252 character, so nothing is skipped and the reader always moves on.
TEST(Text, CharactersOfUtf8AndStrayBytes) {
  // A byte that starts no valid sequence uses up only itself, and reading resumes at the next one.
  // So ED A0 80 gives three characters, the last U+20AC because 0x80 is the euro sign in
  // Windows-1252. In the first row the literal is split because the hex escape would otherwise
  // take the letter "a" as another digit.
  struct Case {
    const char* text;
    std::u32string want;
  } cases[] = {
      {"A\xC5\x81" "a", U"A\u0141a"},                       // two-byte form
      {"\xE1\xBB\x85", U"\u1EC5"},                        // three-byte form (Vietnamese)
      {"\xF0\x9F\x98\x80", U"\U0001F600"},                 // four-byte form
      {"caf\xE9", U"caf\u00E9"},                           // a lone Windows-1252 byte
      {"\x95", U"\u2022"},                                 // ... of the high range
      {"\xC3", U"\u00C3"},                                 // cut short at the end
      {"\xC3(", U"\u00C3("},                              // lead byte without continuation
      {"\xC0\xAF", U"\u00C0\u00AF"},                       // overlong form
      {"\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},             // a surrogate
      {"\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC"},   // past U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePoints(c.text), c.want) << c.text;
    std::string back;
    for (char32_t cp : CodePoints(c.text)) AppendUtf8(&back, cp);
    EXPECT_EQ(CodePoints(back), c.want) << c.text;
  }
  std::string out;
  // Neither value is a character, so each is written as U+FFFD (EF BF BD) and not as bytes the
  // reader would take apart.
  AppendUtf8(&out, 0xD800);
  AppendUtf8(&out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Text, CaseAndSearch) {
  EXPECT_EQ(LCase("AbC\u00C9"), "abc\u00E9");
  EXPECT_EQ(UCase("abc\u00E9"), "ABC\u00C9");
  EXPECT_EQ(UCase("\u0142ukasz \u03b5\u03bb\u03ad\u03bd\u03b7 \u0451\u0436 nguy\u1ec5n \u0153\u00ff"),
            "\u0141UKASZ \u0395\u039b\u0395\u039d\u0397 \u0401\u0416 NGUY\u1ec4N \u0152\u0178");
  // Greek capitals drop the tonos, written precomposed or as a combining accent, and keep the
  // dialytika: σπίτι, ΣΠΊΤΙ, Ώρα, ΐ, ΰ, ά + U+0301.
  EXPECT_EQ(UCase("\u03c3\u03c0\u03af\u03c4\u03b9 \u03a3\u03a0\u038a\u03a4\u0399 \u038f\u03c1\u03b1 "
                  "\u0390 \u03b0 \u03b1\u0301"),
            "\u03a3\u03a0\u0399\u03a4\u0399 \u03a3\u03a0\u0399\u03a4\u0399 \u03a9\u03a1\u0391 "
            "\u03aa \u03ab \u0391");
  EXPECT_EQ(LCase("\u03a3\u03a0\u038a\u03a4\u0399"), "\u03c3\u03c0\u03af\u03c4\u03b9");  // lower keeps it
  EXPECT_EQ(LCase("\u0141UKASZ \u0395\u039b\u0388\u039d\u0397 \u0401\u0416 NGUY\u1ec4N"),
            "\u0142ukasz \u03b5\u03bb\u03ad\u03bd\u03b7 \u0451\u0436 nguy\u1ec5n");
  // Unicode's own capitals would be "SS" and the Greek capital mu, neither of them a single
  // Windows-1252 character.
  EXPECT_EQ(UCase("stra\u00dfe \u00b5"), "STRA\u00dfE \u00b5");  // as Windows-1252 always had them
  EXPECT_EQ(UCase("caf\xE9"), "CAF\u00C9");  // a stray byte is read as Windows-1252
  EXPECT_FALSE(EqualsNoCase("\u00e9", "\u00c9"));   // the search functions fold ASCII only
  EXPECT_TRUE(EqualsNoCase("Type=\"HIDDEN\"", "type=\"hidden\""));
  EXPECT_TRUE(ContainsNoCase("my SAMPLE-1", "sample"));
  // The search starts at index 2, past the X at index 1, and the result still counts from the
  // start of the text.
  EXPECT_EQ(FindNoCase("aXbxc", "x", 2), 3u);
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta "), "\ta");
  // Matches are taken from left to right and the result is not scanned again: "---" becomes "-"
  // plus the dash left over.
  EXPECT_EQ(ReplaceAll("a--b---c", "--", "-"), "a-b--c");
  EXPECT_EQ(OneLine("a\r\nb"), "a\\r\\nb");
}

TEST(Text, SplitAtEverySeparator) {
  using Pieces = std::vector<std::string_view>;
  // N separators always give N + 1 pieces. The parentheses keep the commas within the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(SplitAt("a b c", ' '), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(SplitAt("a  b", ' '), (Pieces{"a", "", "b"}));  // two in a row: an empty piece
  EXPECT_EQ(SplitAt(" a ", ' '), (Pieces{"", "a", ""}));
  EXPECT_EQ(SplitAt("abc", ' '), Pieces{"abc"});
  EXPECT_EQ(SplitAt("", '\t'), Pieces{""});
  EXPECT_EQ(SplitAt("k\tv\n", '\t'), (Pieces{"k", "v\n"}));
}

TEST(Files, WriteAllWritesEveryByte) {
  char name[] = "/tmp/fm_write_all_XXXXXX";
  // A writable array, because mkstemp puts the final name in place of the X's.
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string data(200000, 'x');
  EXPECT_TRUE(WriteAll(fd, data));
  EXPECT_TRUE(WriteAll(fd, ""));
  close(fd);
  std::string back;
  ASSERT_TRUE(ReadWholeFile(name, &back));
  EXPECT_EQ(back, data);
  unlink(name);
  EXPECT_FALSE(WriteAll(-1, "x"));  // a write that fails
}

TEST(Dates, GeneralDateText) {
  EXPECT_EQ(GeneralDate(MakeDate({2026, 12, 16, 9, 5, 3})), "12/16/2026 9:05:03 AM");
  EXPECT_EQ(GeneralDate(MakeDate({2026, 1, 2, 0, 0, 0})), "1/2/2026");
  EXPECT_EQ(GeneralDate(MakeDate({2026, 1, 2, 12, 0, 0})), "1/2/2026 12:00:00 PM");
  EXPECT_EQ(GeneralDate(MakeDate({2026, 1, 2, 0, 0, 1})), "1/2/2026 12:00:01 AM");
  // With a day part of zero only the time is shown, just as midnight above shows only the date.
  EXPECT_EQ(GeneralDate(VbDate{0.5}), "12:00:00 PM");
  // Serial 2 for this day puts day zero at December 30, 1899.
  EXPECT_DOUBLE_EQ(MakeDate({1900, 1, 1, 0, 0, 0}).serial, 2);
}

TEST(Dates, ParsesIsoAndUsForms) {
  auto d = ParseDateText("2014-04-02 21:45:15");
  ASSERT_TRUE(d);
  EXPECT_EQ(GeneralDate(*d), "4/2/2014 9:45:15 PM");
  EXPECT_TRUE(ParseDateText("4/2/2014 9:45 PM"));
  EXPECT_TRUE(ParseDateText("2014-04-02"));
  // An impossible day is refused, not carried over into March.
  EXPECT_FALSE(ParseDateText("2014-02-30"));
  EXPECT_FALSE(ParseDateText("soon"));
  EXPECT_FALSE(ParseDateText("2014-04-02T21:45:15"));
  EXPECT_FALSE(ParseDateText("12"));
}

TEST(Files, LinesEndAtCrLfCrOrLf) {
  std::vector<std::string> lines;
  ForEachLine("a\r\nb\rc\nd", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
  lines.clear();
  // A line end closes a line and opens none after it, so the last CR LF adds no empty line, while
  // two line feeds in a row do give one.
  ForEachLine("a\n\nb\r\n", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));
}

TEST(Files, OrdinaryHiddenAndClaimedNames) {
  const TempFolder folder("fmbase");
  // Drops the closing slash, so that the folder itself can be tested by name.
  std::string dir = folder.path().substr(0, folder.path().size() - 1);
  std::string plain = dir + "/a.jpg", hidden = dir + "/.b.jpg";
  ASSERT_TRUE(AppendWhole(plain, "x"));
  ASSERT_TRUE(AppendWhole(hidden, "y"));
  EXPECT_TRUE(IsOrdinaryFile(plain));
  EXPECT_FALSE(IsOrdinaryFile(hidden));
  EXPECT_TRUE(IsAnyFile(hidden));
  EXPECT_FALSE(IsOrdinaryFile(dir));
  EXPECT_TRUE(FolderExists(dir));
  std::string content;
  ASSERT_TRUE(AppendWhole(plain, "yz"));
  ASSERT_TRUE(ReadWholeFile(plain, &content));
  EXPECT_EQ(content, "xyz");
  // The file holds three bytes, over the limit of 2, so the read fails instead of returning a
  // part.
  EXPECT_FALSE(ReadWholeFile(plain, &content, 2));
  std::string claimed = ClaimFreshName(dir + "/", ".jpg");
  // Claiming creates the file, which is why a second claim must give a different name.
  EXPECT_TRUE(IsOrdinaryFile(claimed));
  EXPECT_NE(claimed, ClaimFreshName(dir + "/", ".jpg"));
  EXPECT_THROW(ClaimFreshName(dir + "/missing/", ".jpg"), RunError);
  // Depends on the name of the test binary; renaming it breaks this line.
  EXPECT_EQ(ProgramBaseName(), "base_test");
  EXPECT_EQ(ProgramFolder().back(), '/');
}

// Every way a file can change under its name shows in its identity: another file renamed over it,
// a rewrite that changes the size, and one that keeps the size and puts the old modification time
// back (the caches of a worker would keep the old content otherwise).
TEST(Files, IdentityChangesWithEveryRewrite) {
  const TempFolder folder("fmident");
  const std::string file = folder / "heading.gif";
  ASSERT_TRUE(AppendWhole(file, "first"));
  FileIdentity before, after;
  ASSERT_TRUE(IdentityOf(file, &before));
  struct stat old {};
  ASSERT_EQ(stat(file.c_str(), &old), 0);
  // The change time moves on the clock's coarse tick.
  usleep(30000);
  const int fd = open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Same length as "first" and written in place without truncation, so size and inode stay as they
  // were.
  ASSERT_TRUE(WriteAll(fd, "other"));
  close(fd);
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ASSERT_TRUE(IdentityOf(file, &after));
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.mtime_ns, before.mtime_ns);
  // With size, inode and modification time all equal, what is left in the file's metadata is the
  // change time, which utimensat moves forward and cannot set back.
  EXPECT_FALSE(after == before);
  FileIdentity again;
  ASSERT_TRUE(IdentityOf(file, &again));
  EXPECT_TRUE(again == after);  // an unchanged file keeps its identity
  EXPECT_FALSE(IdentityOf(folder / "missing", &again));
}

TEST(RunErrors, EachNumberRaisesItsDescription) {
  const struct {
    ErrNo number;
    const char* text;
  } cases[] = {
      {kErrInvalidCall, "Invalid procedure call or argument"},
      {kErrOverflow, "Overflow"},
      {kErrOutOfMemory, "Out of memory"},
      {kErrSubscript, "Subscript out of range"},
      {kErrTypeMismatch, "Type mismatch"},
      {kErrInternal, "Internal error"},
      {kErrFileNotFound, "File not found"},
      {kErrPathAccess, "Path/File access error"},
      {kErrInvalidNull, "Invalid use of Null"},
      {kErrInvalidPicture, "Invalid picture"},
  };
  for (const auto& c : cases) {
    try {
      RaiseRunError(c.number);
      // Reached only if RaiseRunError returns; without it, a number that raised nothing would pass
      // unnoticed.
      ADD_FAILURE() << "nothing raised for " << c.number;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.description(), c.text);
    }
  }
}

}  // namespace
}  // namespace fm
