// Scratch names of the running test: its suite, name and process id, so that
// tests run at the same time as separate processes (or from other build
// trees sharing the temporary folder) never meet in one file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// The running test's suite and name joined by `separator`, fit for a file
// name (parameterised names lose their slashes).
inline std::string TestScratchName(const char* separator) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + separator + info->name() : "no-test";
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// "prefix-Suite.Name-pid": a name no other test or process uses.
inline std::string ScratchName(std::string_view prefix) {
    return std::string(prefix) + "-" + TestScratchName(".") + "-" + std::to_string(::getpid());
}

// A fresh, empty folder of the running test under `base` (the temporary
// folder by default), made with mkdtemp so that it is never an old one.
inline std::filesystem::path ScratchFolder(std::string_view prefix,
                                           const std::filesystem::path& base = testing::TempDir()) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string pattern = (base / (ScratchName(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder " << pattern;
        return {};
    }
    return pattern;
}

// A file name of the running test under `base`, ending in `suffix`; a file
// left there by an earlier process of the same id is removed.
inline std::filesystem::path ScratchFile(std::string_view prefix, std::string_view suffix,
                                         const std::filesystem::path& base = testing::TempDir()) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::filesystem::path file = base / (ScratchName(prefix) + std::string(suffix));
    std::filesystem::remove(file, ec);
    return file;
}
