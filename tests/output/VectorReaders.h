#pragma once
// Opens the SVG and DXF files the tests write with real readers: rsvg-convert renders an
// SVG, ezdxf (Debian's /usr/bin/python3) lists the polylines of a DXF.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::testing {

// The bytes of the file at `path` (empty when it cannot be read).
inline std::string slurpFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool haveRsvg() {
    return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
}

inline bool haveEzdxf() {
    return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
}

// Output of a shell command and its exit status.
struct ShellResult {
    int status = -1;
    std::string out;
};

inline ShellResult shell(const std::string &command) {
    ShellResult r;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    r.status = ::pclose(pipe);
    return r;
}

// Renders the SVG at `path` to a small PNG; empty when it rendered, rsvg's complaint when not.
inline std::string rsvgFailure(const std::filesystem::path &path) {
    const std::string png = path.string() + ".png";
    const ShellResult r =
        shell("rsvg-convert -w 200 -a -o '" + png + "' '" + path.string() + "' 2>&1");
    const bool rendered = r.status == 0 && std::filesystem::file_size(png) > 0;
    std::filesystem::remove(png);
    return rendered ? std::string() : "rsvg-convert failed: " + r.out;
}

// One polyline as ezdxf reads it.
struct DxfPolyline {
    std::string layer;
    bool closed = false;
    std::string vertices; // "x,y x,y ..." with four decimals
};

// The polylines of the DXF at `path` read by ezdxf, or nullopt (with `error`) when ezdxf
// refuses the file or finds an entity that is not a polyline.
inline std::optional<std::vector<DxfPolyline>> ezdxfPolylines(const std::filesystem::path &path,
                                                              std::string *error = nullptr) {
    const ShellResult r =
        shell("/usr/bin/python3 '" LUMBRAVA_SOURCE_DIR "/tests/output/data/dxf_polylines.py' '" +
              path.string() + "' 2>&1");
    if (r.status != 0) {
        if (error)
            *error = r.out;
        return std::nullopt;
    }
    std::vector<DxfPolyline> polylines;
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos)
            end = r.out.size();
        const std::string line = r.out.substr(start, end - start);
        start = end + 1;
        const std::size_t a = line.find('|');
        const std::size_t b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos) {
            if (error)
                *error = "unexpected reader line: " + line;
            return std::nullopt;
        }
        polylines.push_back(
            {line.substr(0, a), line.substr(a + 1, b - a - 1) == "1", line.substr(b + 1)});
    }
    return polylines;
}

} // namespace lumbrava::testing
