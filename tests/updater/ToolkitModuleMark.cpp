// A toolkit module of the tests': loaded into a process, it leaves a mark where the test says and
// ends that process at once, so a test sees any start of the toolkit that reads its settings.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int kLoadedStatus = 77;

__attribute__((constructor)) void LeaveMark() {
    if (const char* mark = std::getenv("KVT_TEST_MODULE_MARK")) {
        const int made = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (made >= 0) {
            ::close(made);
        }
    }
    // Straight to the kernel: under ThreadSanitizer even _exit runs the checker's end of the
    // process, which refuses an exit from inside the loader and changes the status.
    ::syscall(SYS_exit_group, kLoadedStatus);
}

} // namespace

// What the toolkit calls in a module; never reached.
extern "C" __attribute__((visibility("default"))) void gtk_module_init(int*, char***) {}
