#include "locale/charsets.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace fm {
namespace {

// "Zażółć gęślą" ("Zażółć gęślą jaźń" cut short), in three character sets.
constexpr char kPolishCp1250[] = "Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9";
constexpr char kPolishLatin2[] = "Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1";
constexpr char kPolishUtf8[] = "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105";

TEST(Charsets, DecodeByName) {
  const struct {
    const char *bytes, *charset, *utf8;
  } cases[] = {
      {kPolishCp1250, "windows-1250", kPolishUtf8},
      {kPolishCp1250, "cp1250", kPolishUtf8},
      {kPolishLatin2, "ISO-8859-2", kPolishUtf8},
      {kPolishLatin2, "latin2", kPolishUtf8},
      // The same bytes read the old way: what a Polish site has seen so far.
      {kPolishCp1250, "windows-1252", "Za\u00bf\u00f3\u00b3\u00e6 g\u00ea\u0153l\u00b9"},
      {"\x80 caf\xe9", "windows-1252", "\u20ac caf\u00e9"},
      {"\xc1\xe8\xeb\xfc", "windows-1251", "\u0411\u0438\u043b\u044c"},
      {"", "windows-1250", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset, &why).value_or("(failed: " + why + ")"), c.utf8)
        << c.charset;
  }
  std::string why;
  EXPECT_FALSE(DecodeToUtf8("abc", "windows-9999", &why));
  EXPECT_EQ(why,
            "ICU knows no character set \"windows-9999\" (give a name such as windows-1252, "
            "windows-1250 or ISO-8859-2)");
  EXPECT_FALSE(DecodeToUtf8("abc", "", &why));
  EXPECT_EQ(CanonicalCharset("windows-1250", &why).value_or(""), "ibm-5346_P100-1998");
  EXPECT_EQ(CanonicalCharset("cp1250", &why).value_or(""), "ibm-5346_P100-1998");
}

TEST(Charsets, WindowsCodePageMatchesTheProgramsOwnReading) {
  // ICU's windows-1252 reads each of the 256 bytes as the program's own table does, the five
  // bytes the code page leaves out (81, 8D, 8F, 90, 9D) included.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(DecodeToUtf8(byte, "windows-1252", nullptr).value_or("?"), Cp1252ToUtf8(byte)) << b;
  }
}

TEST(Charsets, DataFilesFallBackOnlyWhenNotUtf8) {
  std::string why;
  EXPECT_EQ(DataFileToUtf8(kPolishCp1250, "windows-1250", &why).value_or(""), kPolishUtf8);
  EXPECT_EQ(DataFileToUtf8(kPolishUtf8, "windows-1250", &why).value_or(""), kPolishUtf8);
  EXPECT_EQ(
      DataFileToUtf8(std::string("\xEF\xBB\xBF") + kPolishUtf8, "windows-1250", &why).value_or(""),
      kPolishUtf8);
  // The default fallback reads as the program has always read data files.
  for (const char* bytes : {kPolishCp1250, kPolishUtf8, "\xEF\xBB\xBFok", "plain", "\x81\x8d"}) {
    EXPECT_EQ(DataFileToUtf8(bytes, "windows-1252", &why).value_or("?"), TextFileToUtf8(bytes));
  }
  EXPECT_FALSE(DataFileToUtf8("plain", "no-such-set", &why));
  EXPECT_NE(why.find("no-such-set"), std::string::npos);
}

}  // namespace
}  // namespace fm
