// The printing layer on the Qt printer into a PDF file, read back with pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/printer.h"

namespace {

void print(const std::string &text) { printer_text(reinterpret_cast<const uint8_t *>(text.data()), int(text.size())); }

std::string pdf_text(const std::string &pdf)
{
    std::string out;
    if (FILE *p = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(PdfPrinter, LinesAndPagesReachThePaper)
{
    const std::string pdf = testing::TempDir() + "orx_printer_test.pdf";
    std::remove(pdf.c_str());
    setenv("ORX_PRINTER", ("pdf:" + pdf).c_str(), 1);
    ASSERT_EQ(printer_open(no_window), 1);
    print("first line");
    printer_column = 0;
    ++printer_line;
    print("  second");
    printer_new_page();
    print("next page");
    printer_end();
    const std::string text = pdf_text(pdf);
    const size_t first = text.find("first line"), second = text.find("  second"), page = text.find('\f'),
                 next = text.find("next page");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(next, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, page);
    EXPECT_LT(page, next);
    EXPECT_EQ(text.find('\n', first), second - 1);   // the next line, at its column
    std::remove(pdf.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);     // a printer needs no display
    return run_application(argc, argv, [](int c, char **v) {
        testing::InitGoogleTest(&c, v);
        return RUN_ALL_TESTS();
    });
}
