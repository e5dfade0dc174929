#pragma once
// Opens the PDF files the tests write with real readers: qpdf checks the structure,
// pdftotext extracts the text, pdftoppm renders every page.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lumbrava::testing {

inline bool haveProgram(const std::string &name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool havePdfReaders() {
    return haveProgram("qpdf") && haveProgram("pdftotext") && haveProgram("pdftoppm");
}

#define REQUIRE_PDF_READERS()                                                                      \
    do {                                                                                           \
        if (!::lumbrava::testing::havePdfReaders())                                                \
            GTEST_SKIP() << "qpdf, pdftotext or pdftoppm is not installed";                        \
    } while (0)

struct ProgramRun {
    int code = -1;
    std::string out; // stdout and stderr together
};

inline ProgramRun runProgram(const std::string &command) {
    ProgramRun r;
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string quoted(const std::filesystem::path &p) {
    return "'" + p.string() + "'";
}

// Checks `pdf` with qpdf and renders it with pdftoppm, expecting `pages` pages and no
// complaint from either; returns the text pdftotext extracts (UTF-8, pages split by form
// feeds).
inline std::string readPdfWithReaders(const std::filesystem::path &pdf, int pages) {
    const ProgramRun check = runProgram("qpdf --check " + quoted(pdf));
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.out;

    const auto dir = std::filesystem::path(pdf).replace_extension(".pages");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const ProgramRun render =
        runProgram("pdftoppm -r 12 -png " + quoted(pdf) + " " + quoted(dir / "page"));
    EXPECT_EQ(render.code, 0) << render.out;
    EXPECT_EQ(render.out, ""); // poppler reports syntax errors here
    int rendered = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_GT(std::filesystem::file_size(entry.path()), 0u);
        ++rendered;
    }
    EXPECT_EQ(rendered, pages);
    std::filesystem::remove_all(dir);

    const ProgramRun text = runProgram("pdftotext -enc UTF-8 " + quoted(pdf) + " -");
    EXPECT_EQ(text.code, 0) << text.out;
    return text.out;
}

} // namespace lumbrava::testing
