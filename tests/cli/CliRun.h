#pragma once
// Runs the built plycado program and captures what it prints.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumbrava::testing {

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A new, empty folder for the running test, named after `prefix`, the process and the test
// ('/' of parameterised names made '-'). The test removes it when done.
inline std::filesystem::path freshTestFolder(const std::string &prefix) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char &c : name)
        if (c == '/')
            c = '-';
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      (prefix + "-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs the program with the arguments (each quoted for the shell), with `environment`
// ("NAME=value" words) put before the command.
inline CliResult runPlycado(const std::vector<std::string> &args,
                            const std::string &environment = {}) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto out = dir / ("plycado-cli-out-" + std::to_string(::getpid()));
    const auto err = dir / ("plycado-cli-err-" + std::to_string(::getpid()));
    // No desktop session, so that no command opens a window or a box; `environment` may
    // set one again.
    std::string cmd =
        "DISPLAY= WAYLAND_DISPLAY= " + environment + " '" + std::string(PLYCADO_EXE) + "'";
    for (const std::string &a : args)
        cmd += " '" + a + "'";
    cmd += " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(cmd.c_str());
    CliResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// Runs `plycado nest` with the arguments under `locale`, its settings and log folders in
// `home`, so that nothing touches the user's own.
inline CliResult runNest(std::vector<std::string> args, const std::filesystem::path &home,
                         const std::string &locale = "C") {
    args.insert(args.begin(), "nest");
    return runPlycado(args, "LC_ALL=" + locale + " LOCALAPPDATA='" + home.string() +
                                "' APPDATA='" + home.string() + "'");
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace lumbrava::testing
