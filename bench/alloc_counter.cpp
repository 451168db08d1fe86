// An LD_PRELOAD library that counts a program's heap allocations in three phases:
// before its first read from the terminal (start-up), from then until SIGURG
// (the measured stretch), and from then until the process ends. The counts go to
// the file named by VELTRANO_ALLOC_LOG when the process ends.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

enum Phase { startUp, measured, closing, phaseCount };

std::atomic<int> phase{startUp};
std::atomic<long> counts[phaseCount];
// Where the first allocations of the measured stretch came from, to say who made them.
constexpr int tracesKept = 16;
constexpr int traceDepth = 8;
void* traces[tracesKept][traceDepth];
int traceLengths[tracesKept];
std::atomic<int> tracesSeen{0};
thread_local bool insideTrace = false;

void noteAllocation() {
    if (insideTrace) return; // the unwinder's own needs
    const int now = phase.load(std::memory_order_relaxed);
    counts[now].fetch_add(1, std::memory_order_relaxed);
    if (now == measured) {
        const int slot = tracesSeen.fetch_add(1, std::memory_order_relaxed);
        if (slot < tracesKept) {
            insideTrace = true;
            traceLengths[slot] = backtrace(traces[slot], traceDepth);
            insideTrace = false;
        }
    }
}

void onMarker(int) {
    int expected = measured;
    phase.compare_exchange_strong(expected, closing);
}

void writeText(int fd, const char* text) {
    [[maybe_unused]] const ssize_t ignored = write(fd, text, std::strlen(text));
}

void writeNumber(int fd, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    writeText(fd, text);
}

__attribute__((constructor)) void startCounting() {
    // The unwinder loads and allocates on its first use: get that over with now.
    void* warmUp[2];
    insideTrace = true;
    backtrace(warmUp, 2);
    insideTrace = false;
    struct sigaction action = {};
    action.sa_handler = onMarker;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // SIGURG, which the game leaves alone: the signals that end a process it takes itself.
    sigaction(SIGURG, &action, nullptr);
}

__attribute__((destructor)) void reportCounts() {
    const char* path = std::getenv("VELTRANO_ALLOC_LOG");
    if (path == nullptr) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const char* names[phaseCount] = {"startup", "measured", "closing"};
    for (int i = 0; i < phaseCount; ++i) {
        writeText(fd, names[i]);
        writeText(fd, " ");
        writeNumber(fd, counts[i].load());
        writeText(fd, "\n");
    }
    writeText(fd, "reached ");
    writeNumber(fd, phase.load());
    writeText(fd, "\n");
    const int kept = tracesSeen.load() < tracesKept ? tracesSeen.load() : tracesKept;
    for (int i = 0; i < kept; ++i) {
        writeText(fd, "trace");
        // Frame 0 is the wrapper itself.
        for (int frame = 1; frame < traceLengths[i]; ++frame) {
            Dl_info info = {};
            writeText(fd, " ");
            if (dladdr(traces[i][frame], &info) == 0 || info.dli_fname == nullptr) {
                writeText(fd, "?");
                continue;
            }
            const char* file = std::strrchr(info.dli_fname, '/');
            writeText(fd, file != nullptr ? file + 1 : info.dli_fname);
            writeText(fd, ":");
            writeText(fd, info.dli_sname != nullptr ? info.dli_sname : "");
            writeText(fd, "+");
            const char* base =
                static_cast<char*>(info.dli_saddr != nullptr ? info.dli_saddr : info.dli_fbase);
            writeNumber(fd, static_cast<long>(static_cast<char*>(traces[i][frame]) - base));
        }
        writeText(fd, "\n");
    }
    close(fd);
}

} // namespace

// ---- The wrapped calls --------------------------------------------------------------

extern "C" {

// The first bytes read from the terminal mean the first screen has been drawn.
ssize_t read(int fd, void* buffer, std::size_t count) {
    const auto result = static_cast<ssize_t>(syscall(SYS_read, fd, buffer, count));
    if (fd == STDIN_FILENO && result > 0) {
        int expected = startUp;
        phase.compare_exchange_strong(expected, measured);
    }
    return result;
}

void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    noteAllocation();
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"
