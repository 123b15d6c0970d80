// Boots a raw disk image on the PC emulator and reads back what the boot
// programs wrote to the emulated COM1. Every wait is bounded and the emulator
// is ended by its own pid, then awaited until it has gone.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace qemu_boot {

constexpr auto kBootBound = std::chrono::seconds(20);

// Whether the emulator is installed (tests skip without it).
inline bool EmulatorInstalled() { return std::system("command -v qemu-system-i386 >/dev/null 2>&1") == 0; }

// The whole file as text; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Boots the image, polls the serial output until `expected` shows or the
// bound passes, then ends the emulator by its own pid. `work` holds the
// serial, pid and log files.
inline std::string BootAndRead(const std::filesystem::path& image, const std::filesystem::path& work,
                               const std::string& expected) {
    namespace fs = std::filesystem;
    const fs::path serial = work / "serial.txt";
    const fs::path pidFile = work / "qemu.pid";
    fs::remove(serial);
    fs::remove(pidFile);
    // timeout is only a backstop should this process end before the kill.
    const std::string command = "timeout 120 qemu-system-i386 -display none -nic none -no-reboot -m 16 -serial file:" +
                                serial.string() + " -drive file=" + image.string() +
                                ",format=raw,if=ide -pidfile " + pidFile.string() + " >" +
                                (work / "qemu.log").string() + " 2>&1 &";
    EXPECT_EQ(std::system(command.c_str()), 0);

    std::string output;
    const auto end = std::chrono::steady_clock::now() + kBootBound;
    while (std::chrono::steady_clock::now() < end) {
        output = ReadText(serial);
        if (output.find(expected) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The pid file appears once the emulator runs; wait for it within the same bound.
    std::string pid;
    while (std::chrono::steady_clock::now() < end + std::chrono::seconds(5)) {
        pid = ReadText(pidFile);
        if (!pid.empty() && pid.back() == '\n') break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const long number = std::strtol(pid.c_str(), nullptr, 10);
    if (number > 1) {
        std::system(("kill " + std::to_string(number)).c_str());
        // Wait, within a bound, until it has gone (it removes its pid file as it ends).
        const std::string alive = "kill -0 " + std::to_string(number) + " 2>/dev/null";
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::system(alive.c_str()) == 0 && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
        ADD_FAILURE() << "the emulator did not start: " << ReadText(work / "qemu.log");
    }
    return output;
}

}  // namespace qemu_boot
