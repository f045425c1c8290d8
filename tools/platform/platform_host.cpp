// The platform's pieces that the web page and the ports command need: random bytes for the
// page's token, the list of serial ports, and the user's browser.
#ifdef _WIN32
#define _CRT_RAND_S // rand_s: the CRT's interface to the system's random source, declared in stdlib.h
#endif
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

namespace rtuaddr::platform {

bool randomBytes(std::span<std::uint8_t> bytes) {
#ifdef _WIN32
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) {
            return false;
        }
        for (std::size_t j = 0; j < 4 && i + j < bytes.size(); ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(value >> (8U * j));
        }
    }
    return true;
#else
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
#endif
}

std::vector<std::string> serialPortNames() {
    std::vector<std::string> names;
#ifdef _WIN32
    std::array<char, 512> target{};
    for (int n = 1; n <= 256; ++n) {
        const std::string name = "COM" + std::to_string(n);
        if (QueryDosDeviceA(name.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0) {
            names.push_back(name);
        }
    }
#else
    // A tty with a device behind it is a serial port; of the 8250 UARTs the kernel makes for
    // every possible port, only those whose type is not 0 (unknown) have a chip.
    DIR *directory = opendir("/sys/class/tty");
    if (directory == nullptr) {
        return names;
    }
    while (const dirent *entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        const std::string base = "/sys/class/tty/" + name;
        struct stat info {};
        if (stat((base + "/device/driver").c_str(), &info) != 0) {
            continue;
        }
        std::ifstream typeFile(base + "/type");
        std::string type;
        if (typeFile && std::getline(typeFile, type) && type == "0") {
            continue;
        }
        names.push_back("/dev/" + name);
    }
    closedir(directory);
#endif
    std::sort(names.begin(), names.end());
    return names;
}

bool openInBrowser(const std::string &url) {
#ifdef _WIN32
    const auto result =
        reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The browser outlives this call, not the other way round: a grandchild that init reaps.
        if (fork() != 0) {
            _exit(0);
        }
        setsid();
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

} // namespace rtuaddr::platform
