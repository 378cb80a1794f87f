#include "support/TestWatchdog.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The stacks are taken by gdb attached from outside, thread by thread, then the same for every
// process the test started (and theirs), which are killed after: they would outlive the abort.
// A script does the walk, so that nothing here allocates while the hung thread may hold a lock
// of the allocator, and the gdb of a hung process is bounded too.
constexpr const char* kStacksScript = R"script(exec 1>&2
if ! command -v gdb >/dev/null; then
    echo "[ WATCHDOG ] no gdb on this machine: no stacks (scripts/packages.txt lists it)"
    exit 0
fi
stacks() {
    echo "[ WATCHDOG ] stacks of process $1: $(tr '\0' ' ' </proc/$1/cmdline)"
    timeout 120 gdb -p "$1" -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' \
        </dev/null 2>&1 | grep -v '^\[New LWP'
    local child
    for child in $(cat /proc/$1/task/*/children 2>/dev/null); do
        if [ "$child" != $$ ]; then
            stacks "$child"
            kill -KILL "$child" 2>/dev/null
        fi
    done
}
stacks "$0"
)script";

void Say(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

} // namespace

TestWatchdog::TestWatchdog(std::chrono::seconds limit) : m_limit(limit) {
    // Where Yama restricts ptrace to a process's ancestors, gdb started by this process may still
    // attach to it.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    m_thread = std::thread(&TestWatchdog::Watch, this);
}

TestWatchdog::~TestWatchdog() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::chrono::seconds TestWatchdog::LimitFromEnvironment() {
    const char* text = std::getenv("KVT_TEST_TIME_LIMIT");
    if (text == nullptr || *text == '\0') {
        return kDefaultLimit;
    }
    return std::chrono::seconds(std::strtol(text, nullptr, 10));
}

void TestWatchdog::Install() {
    const std::chrono::seconds limit = LimitFromEnvironment();
    if (limit.count() > 0) {
        testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog(limit));
    }
}

void TestWatchdog::OnTestStart(const testing::TestInfo& test) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_test = std::string(test.test_suite_name()) + "." + test.name();
        m_deadline = std::chrono::steady_clock::now() + m_limit;
    }
    m_changed.notify_all();
}

void TestWatchdog::OnTestEnd(const testing::TestInfo&) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_deadline.reset();
    }
    m_changed.notify_all();
}

void TestWatchdog::Watch() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_ending) {
        if (!m_deadline) {
            m_changed.wait(lock);
        } else if (std::chrono::steady_clock::now() >= *m_deadline) {
            Expire(m_test);
        } else {
            m_changed.wait_until(lock, *m_deadline);
        }
    }
}

void TestWatchdog::Expire(const std::string& test) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "\n[ WATCHDOG ] %s still runs after %lld s, its limit: ended with the stacks of "
                  "every thread\n",
                  test.c_str(), static_cast<long long>(m_limit.count()));
    Say(line);
    char pid[32];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(::getpid()));
    char bash[] = "/bin/bash";
    char dashC[] = "-c";
    char* argv[] = {bash, dashC, const_cast<char*>(kStacksScript), pid, nullptr};
    pid_t walker = -1;
    if (::posix_spawn(&walker, bash, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        while (::waitpid(walker, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        Say("[ WATCHDOG ] cannot start /bin/bash: no stacks\n");
    }
    std::snprintf(line, sizeof line, "[ WATCHDOG ] %s aborted\n", test.c_str());
    Say(line);
    std::abort();
}
