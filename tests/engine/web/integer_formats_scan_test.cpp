// The page links the C library's integer-only printf, which stops at a floating-point
// conversion: a %f, %g, %e or %a in a format of the game's sources would only show up there, in
// a browser, as a page that stops. This scan makes it loud on every build.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Whether a string literal's text holds a printf conversion of a floating-point value: the %,
// then flags, width, precision and length as printf reads them, then the conversion letter.
bool has_float_conversion(const std::string& literal) {
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < literal.size() && literal[j] == '%') {
            i = j;
            continue;
        }
        while (j < literal.size() && std::strchr("-+ #0", literal[j]))
            ++j;
        while (j < literal.size() && (std::isdigit(static_cast<unsigned char>(literal[j])) ||
                                      literal[j] == '*' || literal[j] == '.'))
            ++j;
        while (j < literal.size() && std::strchr("hlLqjzt", literal[j]))
            ++j;
        if (j < literal.size() && std::strchr("fFgGeEaA", literal[j]))
            return true;
    }
    return false;
}

// The string literals in the arguments of each printf-family call of a source, to its ';'.
int float_formats_in(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("printf("); at != std::string::npos;
         at = text.find("printf(", at + 1)) {
        const size_t end = text.find(';', at);
        for (size_t i = at; i < end && i < text.size(); ++i) {
            if (text[i] != '"')
                continue;
            std::string literal;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    literal += text[i++];
                literal += text[i];
            }
            n += has_float_conversion(literal);
        }
    }
    return n;
}

TEST(IntegerFormatsScan, FindsFloatConversionsAndOnlyThem) {
    const struct {
        const char* source;
        int found;
    } cases[] = {
        {R"(snprintf(b, n, "%.2f ms", t);)", 1},
        {R"(std::printf("%g", x);)", 1},
        {R"(fprintf(stderr, "%-8.3e|" "%La", x, y);)", 2},
        {R"(snprintf(b, n, "%04d-%02u %s %lu %zu %x %%f", a, b, c, d, e, f);)", 0},
        {R"(snprintf(b, n, "%%e is not one");)", 0},
        {R"(const char* t = "%f"; puts(t);)", 0}, // not a format: the page prints it as text
        {R"(snprintf(b, n, "%d", x); const char* t = "%f";)", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_formats_in(c.source), c.found) << c.source;
}

TEST(IntegerFormatsScan, NoSourceOfTheGameFormatsAFloat) {
    const fs::path src = fs::path(SPARKBUNNIES_TEST_DATA) / ".." / ".." / "src";
    // Built only for the desktop and Windows, never into the page.
    const char* const NOT_IN_THE_PAGE[] = {"engine/terminal", "engine/window", "engine/win32",
                                           "session/save_files_win32.cpp"};
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        const std::string name = fs::relative(entry.path(), src).generic_string();
        bool skipped = false;
        for (const char* prefix : NOT_IN_THE_PAGE)
            skipped = skipped || name.rfind(prefix, 0) == 0;
        if (skipped)
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(float_formats_in(text.str()), 0) << name << " formats a floating-point value";
    }
    EXPECT_GT(files, 20) << "the scan found no sources under " << src;
}

} // namespace
