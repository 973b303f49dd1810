#include "debuginfo/ProgramRead.h"

#include "debuginfo/SymbolIndex.h"
#include "foundation/Error.h"
#include "foundation/Progress.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Which file a path named when the read began: the same path may name another file by the time the
// read is taken (the program rebuilt meanwhile).
struct SFileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;

    bool operator==(const SFileIdentity&) const = default;
};

SFileIdentity IdentityOf(const std::string& path)
{
    SFileIdentity identity;
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return identity;
    identity.known = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedNs = int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
    return identity;
}

// One read-ahead and its thread. The thread writes `read` and `finished` only; everyone else
// reads them once `finished` is set (under the lock), after which the thread touches nothing.
struct SReadAhead {
    explicit SReadAhead(std::string file) : path(std::move(file)), identity(IdentityOf(path)) { }
    SReadAhead(const SReadAhead&) = delete;
    SReadAhead& operator=(const SReadAhead&) = delete;
    ~SReadAhead() { Stop(); }

    void Run()
    {
        auto program = std::make_unique<SProgramRead>();
        bool read = false;
        try {
            ReadProgram(*program, &monitor, path.c_str(), true);
            read = true;
        } catch (...) {
            // The load that wanted it reads the file again and reports what goes wrong.
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (read)
            result = std::move(program);
        finished = true;
        done.notify_all();
    }

    // Waits for the thread, polling the monitor's cancel between waits; false when cancelled.
    bool WaitFinished(IProgressMonitor* waiting)
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done.wait_for(lock, std::chrono::milliseconds(10), [this] { return finished; }))
            if (waiting && waiting->IsCancelled())
                return false;
        return true;
    }

    void Stop()
    {
        monitor.Cancel();
        if (thread.joinable())
            thread.join();
    }

    const std::string path;
    const SFileIdentity identity;
    // Shows nothing; cancelled when the read-ahead is dropped or its taker is cancelled.
    CSilentProgressMonitor monitor;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::unique_ptr<SProgramRead> result;
    std::thread thread;
};

std::mutex readAheadLock;
std::unique_ptr<SReadAhead> readAhead;  // under readAheadLock

std::unique_ptr<SReadAhead> Detach()
{
    std::lock_guard<std::mutex> lock(readAheadLock);
    return std::move(readAhead);
}

}  // namespace

void ReadProgram(SProgramRead& read, IProgressMonitor* monitor, const char* path, bool startSymbolIndex)
{
    read.sourceFiles.Clear();
    try {
        ReadProgramRecord(read.record, monitor, path);
        BuildSourceFileList(read.sourceFiles, *read.record.units);
        if (startSymbolIndex)
            StartProgramSymbolIndex(*read.record.units, &read.sourceFiles);
    } catch (...) {
        read.record.Clear();
        read.sourceFiles.Clear();
        throw;
    }
}

void StartProgramReadAhead(const std::string& path)
{
    DropProgramReadAhead();
    auto ahead = std::make_unique<SReadAhead>(path);
    try {
        ahead->thread = std::thread([state = ahead.get()] { state->Run(); });
    } catch (const std::system_error&) {
        return;  // no thread to spare: the load reads the file itself
    }
    std::lock_guard<std::mutex> lock(readAheadLock);
    readAhead = std::move(ahead);
}

std::unique_ptr<SProgramRead> TakeProgramReadAhead(IProgressMonitor* monitor, const char* path)
{
    std::unique_ptr<SReadAhead> ahead = Detach();
    if (!ahead)
        return nullptr;
    if (!path || ahead->path != path)
        return nullptr;  // stopped and waited for as it goes
    // The wait is the read as far as the monitor can tell: one step, cancelled as the read is.
    monitor->Begin(1);
    if (monitor->IsCancelled() || !ahead->WaitFinished(monitor))
        throw CError(ERR_CANCELLED);
    ahead->Stop();
    monitor->SetPosition(1);
    if (!ahead->result || !ahead->identity.known || IdentityOf(ahead->path) != ahead->identity)
        return nullptr;
    return std::move(ahead->result);
}

void DropProgramReadAhead() { Detach().reset(); }

bool HasProgramReadAhead()
{
    std::lock_guard<std::mutex> lock(readAheadLock);
    return readAhead != nullptr;
}
