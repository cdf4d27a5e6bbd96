// Test helper behind the capturing ALSA device: appends what it reads on
// standard input to a file, no faster than a sound card would play it, so
// speech takes as long in a test as it does on a desk.
//   PacedCapture <file> <bytes per second>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    FILE* out = std::fopen(argv[1], "ab");
    const double bytesPerSecond = std::atof(argv[2]);
    if (!out || bytesPerSecond <= 0)
        return 2;
    char block[4096];
    const auto start = std::chrono::steady_clock::now();
    double total = 0;
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, block, sizeof block);
        if (count <= 0)
            break;
        std::fwrite(block, 1, count, out);
        std::fflush(out);
        total += count;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(total / bytesPerSecond));
    }
    std::fclose(out);
    return 0;
}
