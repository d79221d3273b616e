/*
 * Unit tests for the string, path, number, tag, table-writing and sort-order helpers, each
 * asserting exact outputs for small hand-picked inputs. The helper in the anonymous namespace lets
 * functions that rewrite a char buffer in place be checked by returned value. Table-driven cases
 * run through one loop that streams the input into the failure message. Buffer-limit tests pin
 * truncation lengths to the library's size constants. The sort tests check both chosen orders and,
 * by brute force over random names, that each comparator is an order std::sort may legally use.
 */
#include "QxFileio.h"
#include "QxString.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Copies the input into a zeroed kQxPathSize buffer, at most size minus one bytes, so the last
// byte stays a terminator even for longer input; the rewritten buffer comes back as a std::string
// so tests can use EXPECT_EQ.
std::string inPlace(void (*fn)(char*), const std::string& in) {
    char buf[kQxPathSize] = {};
    std::strncpy(buf, in.c_str(), sizeof buf - 1);
    fn(buf);
    return buf;
}

} // namespace

TEST(StringHelpers, CaseFunctions) {
    // The final byte lies outside ASCII; the expectation shows qx_ToUpper leaves it unchanged
    // while raising the ASCII letters.
    char text[] = "abc-XYZ-\xe9";
    qx_ToUpper(text);
    EXPECT_STREQ(text, "ABC-XYZ-\xe9");
    EXPECT_STREQ(qx_toupper("mixed Case 1"), "MIXED CASE 1");
    EXPECT_STREQ(qx_tolower("MIXED Case 1"), "mixed case 1");
    // Both results are checked only after both calls, so the qx_toupper2 call must not overwrite
    // the string qx_toupper returned.
    const char* first = qx_toupper("one");
    const char* second = qx_toupper2("two");
    EXPECT_STREQ(first, "ONE");
    EXPECT_STREQ(second, "TWO");
    EXPECT_EQ(qx_ToUpper(std::string("a_b")), "A_B");
    EXPECT_TRUE(Qxisalnum(200));
    EXPECT_FALSE(Qxisalnum('_'));
    EXPECT_FALSE(Qxisalnum(191));
    std::string s = "hello  wide-world (1st) \tend";
    // The expected text shows a letter is raised after a space, a tab or a digit but not after a
    // hyphen, and the double space and tab are kept as they are.
    capitalize(s);
    EXPECT_EQ(s, "Hello  Wide-world (1St) \tEnd");
    // Upper- and lower-case vowels are dropped while y stays, as the expected strings show.
    EXPECT_EQ(removeVocals("Tessaly"), "Tssly0");
    EXPECT_EQ(removeVocals("AUDIO"), "D0");
}

// The case buffers are shared and fixed: longer inputs are cut, never overrun.
TEST(StringHelpers, LongInputsStayInsideTheirBuffers) {
    const std::string big(5000, 'q');
    // The length is one less than kQxCaseBufferSize because the terminator takes the buffer's last
    // byte.
    EXPECT_EQ(std::strlen(qx_toupper(big.c_str())), kQxCaseBufferSize - 1);
    EXPECT_EQ(std::strlen(qx_tolower(big.c_str())), kQxCaseBufferSize - 1);
    EXPECT_EQ(std::strlen(qx_toupper2(big.c_str())), kQxCaseBufferSize - 1);

    std::string longName = "/folder/" + std::string(400, 'n') + ".ext";
    // The 400-character base name is cut to kQxFileNameMax characters, and the folder and the
    // extension are both dropped.
    EXPECT_EQ(inPlace(getfilename, longName), std::string(kQxFileNameMax, 'n'));
    EXPECT_EQ(inPlace(getextension, "a." + std::string(40, 'e')), std::string(kQxExtensionMax, 'e'));

    char small[8];
    // The copy reports failure but still fills the buffer: 7 characters plus the terminator in 8
    // bytes.
    EXPECT_FALSE(QxStrCpy(small, "far too long", sizeof small));
    EXPECT_STREQ(small, "far too");
    EXPECT_TRUE(QxStrCpy(small, "fits", sizeof small));
    // A null source also reports failure and leaves an empty string rather than the previous
    // contents.
    EXPECT_FALSE(QxStrCpy(small, nullptr, sizeof small));
    EXPECT_STREQ(small, "");
    limitedStrCpy(small, "abcdefghij", 0); // must write nothing
    // A size of 4 keeps 3 characters and the terminator, the same count rule as QxStrCpy.
    limitedStrCpy(small, "abcdefghij", 4);
    EXPECT_STREQ(small, "abc");
    limitedStrCpy(small, "ab", 4);
    EXPECT_STREQ(small, "ab");

    char esc[16];
    // Each newline comes out longer than one character, so ten of them would exceed 16 bytes; the
    // output is cut at 15 characters plus terminator.
    changeChar10ToBreak("\n\n\n\n\n\n\n\n\n\n", esc, sizeof esc);
    EXPECT_EQ(std::strlen(esc), 15u);
    insertChar13("a\nb", esc, sizeof esc);
    EXPECT_STREQ(esc, "a\r\nb");
    // Every carriage return is removed, including the trailing one with no newline after it.
    eraseChar13("a\r\nb\r", esc, sizeof esc);
    EXPECT_STREQ(esc, "a\nb");
    changeChar34Add92("say \"hi\"", esc, sizeof esc);
    EXPECT_STREQ(esc, "say \\\"hi\\\"");
    // Letters are lowered, digits kept, and each space, parenthesis, hyphen and semicolon becomes
    // an underscore.
    changeCharToJava("My Name (v-1);x", esc, sizeof esc);
    EXPECT_STREQ(esc, "my_name__v_1__x");

    char bracket[12] = "abc[zz]";
    // The text after the bracket is replaced by the number, then cut to 11 characters in the
    // 12-byte buffer, so the closing bracket is lost.
    exchangebracketcontent(bracket, 123456789, sizeof bracket);
    EXPECT_STREQ(bracket, "abc[1234567");
}

TEST(StringHelpers, ComparisonAndExtensionTable) {
    // As asserted, compareBegin is true only when the second string is a strictly shorter prefix
    // of the first; equal strings, including two empty ones, give false.
    EXPECT_FALSE(compareBegin("abc", "abc"));
    EXPECT_TRUE(compareBegin("abc", "ab"));
    EXPECT_TRUE(compareBegin("abc", ""));
    EXPECT_FALSE(compareBegin("", ""));
    // Likewise, equal strings give false while an empty needle in non-empty text gives true.
    EXPECT_TRUE(containsStr("hello", "ll"));
    EXPECT_FALSE(containsStr("ll", "ll"));
    EXPECT_TRUE(containsStr("x", ""));

    EXPECT_TRUE(compareextension("a.qxt2", "qxt2"));
    EXPECT_FALSE(compareextension("a.axt2", "qxt2"));
    EXPECT_TRUE(compareextension("a", ""));
    // A name shorter than the extension never matches.
    EXPECT_FALSE(compareextension("t2", "qxt2"));
    // an extension is the same in any letter case
    EXPECT_TRUE(compareextension("Caps.QXT2", "qxt2"));
    EXPECT_TRUE(compareextension("Loud.QxTs", "qxts"));
    EXPECT_FALSE(compareextension("Loud.QXTS", "qxt2"));

    // Rows as asserted: a one-letter base name never counts, a null extension accepts any
    // extension but not a dot inside a folder name, an empty extension matches nothing, and letter
    // case is ignored.
    const struct {
        const char* name;
        const char* ext;
        bool expected;
    } ext[] = {{"a.wav", "wav", false}, {"ab.wav", "wav", true},  {"ab.wav", nullptr, true},
               {"ab.wav", "", false},   {"ab.wav", "aif", false}, {"d.x/ab", nullptr, false},
               {"x", nullptr, false},   {"dir/ab.c", "c", true},  {"ab.WAV", "wav", true},
               {"ab.Wav", "aif", false}};
    for (const auto& c : ext) EXPECT_EQ(hasExtension(c.name, c.ext), c.expected) << c.name;

    char name[kQxPathSize] = "p.qxt2";
    // The return value says whether the extension was appended; an existing match, in any case,
    // leaves the name alone.
    EXPECT_FALSE(catextensionifnotthere(name, "qxt2"));
    EXPECT_STREQ(name, "p.qxt2");
    std::strcpy(name, "p.axt2");
    EXPECT_TRUE(catextensionifnotthere(name, "qxt2"));
    // A different extension is not replaced; the new one is added after it.
    EXPECT_STREQ(name, "p.axt2.qxt2");
    EXPECT_FALSE(catextensionifnotthere(name, ""));
    std::strcpy(name, "Caps.QXT2");
    EXPECT_FALSE(catextensionifnotthere(name, "qxt2"));
    EXPECT_STREQ(name, "Caps.QXT2");
}

TEST(StringHelpers, PathTable) {
    struct Case {
        void (*fn)(char*);
        const char* in;
        const char* out;
    };
    // getpathfromfilepath keeps the trailing separator but drops a lone root slash and also splits
    // on a backslash; getfilename cuts at the first dot; getextension takes the text after the
    // last dot and returns a dot-free name whole.
    const Case cases[] = {
        {getpathfromfilepath, "/a/b/c.txt", "/a/b/"}, {getpathfromfilepath, "c.txt", ""},
        {getpathfromfilepath, "/c.txt", ""},          {getpathfromfilepath, "a\\b.txt", "a\\"},
        {getfilename, "/a/b/name.tar.gz", "name"},    {getfilename, "name", "name"},
        {getextension, "/a/b.c/file.tar.gz", "gz"},   {getextension, "noext", "noext"},
    };
    for (const Case& c : cases) EXPECT_EQ(inPlace(c.fn, c.in), c.out) << c.in;

    char p[kQxPathSize] = "/a/b";
    // Each call returns true only when it changed the path, so the second call of each pair is a
    // no-op.
    EXPECT_TRUE(catseperatorifnotthere(p));
    EXPECT_FALSE(catseperatorifnotthere(p));
    EXPECT_STREQ(p, "/a/b/");
    EXPECT_TRUE(killseperatorifhere(p));
    EXPECT_FALSE(killseperatorifhere(p));
    char empty[kQxPathSize] = "";
    // An empty path gets no separator added.
    EXPECT_FALSE(catseperatorifnotthere(empty));

    char up[kQxPathSize] = "/a/b/c";
    // The return is 4, the length of "/a/b"; a path with a single component under the root is left
    // whole, and 1 is returned.
    EXPECT_EQ(oneDirUp(up), 4);
    EXPECT_STREQ(up, "/a/b");
    char top[kQxPathSize] = "/a";
    EXPECT_EQ(oneDirUp(top), 1);
    EXPECT_STREQ(top, "/a");

    char strip[kQxPathSize] = "/x.y/name.old.qxt2";
    // Everything from the first dot of the file name is replaced; the dot in the folder name is
    // not touched.
    stripAndRepairExtension(strip, "qxts");
    EXPECT_STREQ(strip, "/x.y/name.qxts");
    std::strcpy(strip, "/d/.hidden");
    // A leading dot of a hidden file does not count as an extension, and the dot given with the
    // new extension is not doubled.
    stripAndRepairExtension(strip, ".qxm");
    EXPECT_STREQ(strip, "/d/.hidden.qxm");

    EXPECT_EQ(getFileExtension("a/b.c/d.ext"), ".ext");
    EXPECT_EQ(getFileExtension("none"), "");
    EXPECT_EQ(getFileNameWithExtension("a/b\\c.x"), "c.x");
    EXPECT_EQ(getFileNameWithExtension("plain"), "plain");
    // Unlike getfilename, only the last extension is dropped.
    EXPECT_EQ(getFileNameWithoutExtension("/a/b.c.d"), "b.c");
    EXPECT_EQ(getFolderName("/a/bank/p.qxt2"), "bank");
    // With a single separator, the whole input comes back.
    EXPECT_EQ(getFolderName("bank/p"), "bank/p");
}

TEST(StringHelpers, NumbersLinesTagsAndReplacing) {
    // Equal bounds return that bound, and a minimum above the maximum returns the first argument.
    EXPECT_EQ(getRandomNumber(5, 5), 5);
    EXPECT_EQ(getRandomNumber(9, 3), 9);
    for (int i = 0; i < 50; ++i) {
        const int r = getRandomNumber(-3, 4);
        EXPECT_GE(r, -3);
        // The range is half open: the lower bound can appear, the upper bound cannot.
        EXPECT_LT(r, 4);
    }
    // Results are the smallest power of two not below the input, with 0 mapped to 1.
    EXPECT_EQ(nextPow2(5), 8);
    EXPECT_EQ(nextPow2(8), 8);
    EXPECT_EQ(nextPow2(0), 1);
    EXPECT_EQ(nextPow2(1 << 30), 1 << 30);

    // The text holds one real newline and one literal backslash-n pair; both split lines, and 3 is
    // the count of lines, not of breaks.
    EXPECT_EQ(getnumLineBreaks("a\nb\\nc"), 3);
    char line[32];
    // Line indices start at 0, so index 1 is "bee".
    EXPECT_TRUE(getLine(1, line, "a\nbee\\nc"));
    EXPECT_STREQ(line, "bee");
    EXPECT_TRUE(getLine(2, line, "a\nbee\\nc"));
    EXPECT_STREQ(line, "c");
    // A line past the text leaves the output empty, not holding the line read before.
    EXPECT_FALSE(getLine(3, line, "a\nbee\\nc"));
    EXPECT_STREQ(line, "");
    std::strcpy(line, "old");
    EXPECT_FALSE(getLine(0, line, nullptr));
    EXPECT_STREQ(line, "");
    // Text ending in a newline has an empty line after it, and reading it succeeds.
    EXPECT_TRUE(getLine(1, line, "a\n"));
    EXPECT_STREQ(line, "");

    // findTag gives the index of the opening angle bracket, or -1 when the tag is absent.
    EXPECT_EQ(findTag("name", "x<name>v</name>"), 1);
    EXPECT_EQ(findTag("nope", "x<name>v"), -1);
    EXPECT_EQ(getTagContent("name", "x<name>value</name>"), "value");
    // Without a closing tag, the content is empty.
    EXPECT_EQ(getTagContent("name", "x<name>value"), "");

    std::string s = "aaa";
    // Inserted text is not rescanned, so each of the three a's becomes two instead of looping
    // forever.
    EXPECT_TRUE(replaceAll(s, "a", "aa"));
    EXPECT_EQ(s, "aaaaaa");
    s = "abab";
    // Searching from index 1 skips the "ab" at index 0 and replaces only the second.
    EXPECT_TRUE(replaceAll(s, "ab", "x", 1));
    EXPECT_EQ(s, "abx");
    EXPECT_FALSE(replaceAll(s, "", "x"));
    s = "a-b-c";
    EXPECT_TRUE(stringexchange(s, "-", "--"));
    EXPECT_EQ(s, "a--b--c");
    EXPECT_FALSE(stringexchange(s, "", "x"));
    EXPECT_FALSE(stringexchange(s, "zz", "x"));

    // Empty fields are kept, a trailing separator yields a trailing empty field, and empty input
    // yields one empty field.
    EXPECT_EQ(Qx_split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Qx_split("a,", ','), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(Qx_split("", ','), (std::vector<std::string>{""}));
}

TEST(StringHelpers, WriteDataFormatsNumberTables) {
    std::string out;
    const float f[] = {1.5f, -2.0f};
    // Format 0 prints floats with six decimals and an f suffix, padded and joined by " ,"; the
    // output string is replaced on each call, not appended to.
    ASSERT_TRUE(writeData(out, f, 0, 2));
    EXPECT_EQ(out, " 1.500000f ,-2.000000f");
    const int ints[] = {1, -2, 3};
    ASSERT_TRUE(writeData(out, ints, 1, 3));
    EXPECT_EQ(out, "1,-2,3");
    const unsigned char bytes[] = {0, 255};
    ASSERT_TRUE(writeData(out, bytes, 3, 2));
    EXPECT_EQ(out, "0,255");
    std::vector<int> many(130, 7);
    ASSERT_TRUE(writeData(out, many.data(), 1, 130));
    // Long tables are broken into lines: 130 values give two newlines.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);

    const int r0[] = {1, 2}, r1[] = {3, 4};
    const void* rows[] = {r0, r1};
    // Rows are passed as pointers; with the last argument true the table is wrapped in nested
    // braces with a closing semicolon, with false the rows are flattened into one list.
    ASSERT_TRUE(writeData(out, rows, 1, 2, 2, true));
    EXPECT_EQ(out, "{{ 1 , 2 },{ 3 , 4 }};");
    ASSERT_TRUE(writeData(out, rows, 1, 2, 2, false));
    EXPECT_EQ(out, " 1 , 2 , 3 , 4 ");
}

TEST(StringHelpers, QxStringOwnership) {
    QxString s(16);
    std::strcpy(s.get(), "owned");
    s.assign(new char[4]{'n', 'e', 'w', 0}, true); // frees "owned"; ASan proves it
    EXPECT_STREQ(s.get(), "new");
    char borrowed[] = "borrowed";
    // Passing false makes s refer to a stack array it must not free, which ownsBuffer reports.
    s.assign(borrowed, false);
    EXPECT_FALSE(s.ownsBuffer());
}

// Widths are 10 per character, so every pixel limit below maps to a character count.
struct FakeContext {
    int getStringWidth(const char* text) const { return static_cast<int>(std::strlen(text)) * 10; }
};

TEST(StringHelpers, ShortenStringCutsUntilItFits) {
    FakeContext dc;
    EXPECT_EQ(shortenString(&dc, "short", 100), "short");
    // The 18-character text is 180 wide; the result with its two dots is 8 characters, exactly 80
    // wide.
    EXPECT_EQ(shortenString(&dc, "a long preset name", 80), "a long..");
    // At a 30 limit, the expected result has no dots: three plain characters fill the width.
    EXPECT_EQ(shortenString(&dc, "abcdef", 30), "abc");
}

// ---------------------------------------------------------------------------------------------
// Sort orders

TEST(NaturalOrder, ExpectedOrders) {
    // Digit runs compare by numeric value, including leading zeros in "x00010", an underscore
    // sorts before letters, and a case-insensitive prefix sorts first.
    EXPECT_TRUE(Qx_basenameCompareUp("take 2", "take 10"));
    EXPECT_FALSE(Qx_basenameCompareUp("take 10", "take 2"));
    EXPECT_TRUE(Qx_basenameCompareUp("a_b", "aab"));
    EXPECT_TRUE(Qx_basenameCompareUp("abc", "ABCD"));
    EXPECT_TRUE(Qx_basenameCompareUp("x9", "x00010"));
    // A name containing the word Quorvix sorts ahead of plain names, whatever its first letters.
    EXPECT_TRUE(Qx_FolderCompareUpString("zzz Quorvix Factory", "aaa"));
    EXPECT_FALSE(Qx_FolderCompareUpString("aaa", "Quorvix Bank"));
    EXPECT_TRUE(Qx_FolderCompareUpString("a_", "aa"));
    // "User" and "Midi Programs" sort after ordinary names in either letter case.
    EXPECT_TRUE(Qx_FolderCompare_MidiUserLastString("zeta", "User"));
    EXPECT_TRUE(Qx_FolderCompare_MidiUserLastString("Zeta", "Midi Programs"));
    EXPECT_FALSE(Qx_FolderCompare_MidiUserLastString("User", "alpha"));

    std::vector<std::string> names = {"Preset 10", "preset 2", "Preset 1", "_init", "Alpha"};
    sortCaseInsensitive(names);
    EXPECT_EQ(names, (std::vector<std::string>{"_init", "Alpha", "Preset 1", "preset 2", "Preset 10"}));

    std::vector<QxDirHelper> dirs = {
        {"/", "User", true}, {"/", "beta", true}, {"/", "Midi Programs", true}, {"/", "Alpha", true}};
    // Only the first two positions are checked, which holds the two ordinary names ahead of the
    // last-sorted ones.
    sortCaseInsensitiveFolders_MidiUserLast(dirs);
    EXPECT_EQ(dirs[0].name, "Alpha");
    EXPECT_EQ(dirs[1].name, "beta");
}

// std::sort with an inconsistent comparator is undefined behaviour; every comparator must be a
// strict weak order on arbitrary names (irreflexive, asymmetric, transitive, and with a
// transitive incomparability).
TEST(NaturalOrder, ComparatorsAreStrictWeakOrdersOnRandomNames) {
    // A fixed seed makes the random names, and any failure, repeatable.
    std::mt19937 rng(12345);
    // The alphabet mixes case, underscores, zeros, nines, spaces, dots and hyphens, so the
    // comparators' special rules meet each other.
    const std::string alphabet = "aAbB_0019 .-";
    auto randomName = [&] {
        std::string s;
        const int len = static_cast<int>(rng() % 7);
        for (int i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
        if (rng() % 10 == 0) s += "Quorvix ";
        // Some names are replaced whole by the two names the last comparator treats specially.
        if (rng() % 20 == 0) s = (rng() % 2) ? "User" : "Midi Programs";
        return s;
    };
    std::vector<std::string> names(60);
    for (auto& n : names) n = randomName();
    using Cmp = bool (*)(const std::string&, const std::string&);
    const Cmp comparators[] = {Qx_basenameCompareUp, Qx_FolderCompareUpString,
                               Qx_FolderCompare_MidiUserLastString};
    for (Cmp less : comparators) {
        for (const auto& a : names) {
            ASSERT_FALSE(less(a, a)) << a;
            for (const auto& b : names) {
                if (less(a, b)) {
                    ASSERT_FALSE(less(b, a)) << a << " | " << b;
                }
                // 60 names give 216,000 ordered triples per comparator, each making up to six
                // comparator calls.
                for (const auto& c : names) {
                    if (less(a, b) && less(b, c)) {
                        ASSERT_TRUE(less(a, c)) << a << " | " << b << " | " << c;
                    }
                    const bool eqAB = !less(a, b) && !less(b, a);
                    const bool eqBC = !less(b, c) && !less(c, b);
                    if (eqAB && eqBC) {
                        ASSERT_TRUE(!less(a, c) && !less(c, a)) << a << " | " << b << " | " << c;
                    }
                }
            }
        }
        // A copy is sorted so every comparator starts from the same unsorted names.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), less);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less));
    }
}
