/*  The audio thread's rules, proved rather than promised: processBlock makes no
    heap allocation, takes no lock and makes no system call.

    Allocations and locks are counted by wrappers around the C library's own
    functions (operator new allocates through malloc). System calls are
    forbidden outright: the blocks run in a child process under the kernel's
    strict seccomp mode, in which any system call but read, write and exit kills
    the process.
*/

#include "helpers/ProcessorDriver.h"
#include "helpers/Signals.h"

#include <dlfcn.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <limits>

namespace
{
    // Only the thread under test counts: JUCE's own threads go on meanwhile.
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 }, locks { 0 };

    void noteAllocation() { if (counting) allocations.fetch_add (1, std::memory_order_relaxed); }
    void noteLock() { if (counting) locks.fetch_add (1, std::memory_order_relaxed); }

    template <typename Function>
    Function next (const char* name) { return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name)); }
}

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* block, size_t size) { noteAllocation(); return __libc_realloc (block, size); }
    void* memalign (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        noteLock();
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        noteLock();
        return real (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        noteLock();
        return real (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        noteLock();
        return real (lock);
    }
}

using namespace processorDriver;

namespace
{
    constexpr int seccompUnavailable = 3;

    /** A processor with its nine raw parameter values at hand, looked up in
        advance as a host's automation would have them. */
    struct Automatable
    {
        Vo3Processor& processor;
        std::array<std::atomic<float>*, 9> raw;

        explicit Automatable (Vo3Processor& p) : processor (p)
        {
            const auto ids = allIds();

            for (size_t k = 0; k < raw.size(); ++k)
                raw[k] = processor.apvts.getRawParameterValue (ids[k]);
        }
    };

    /** Everything a host may do to the audio thread: blocks of any size, mono
        and stereo, dense automation, bypass on and off, NaN and infinity in
        the input, silence. All buffers exist before the first block. */
    long runHostileSession (Automatable& stereo, Automatable& mono, std::vector<juce::AudioBuffer<float>>& buffers)
    {
        juce::MidiBuffer midi;
        long blocks = 0;
        unsigned int seed = 1;

        for (int round = 0; round < 400; ++round)
        {
            seed = seed * 1664525u + 1013904223u;

            for (size_t k = 0; k < 8; ++k)
            {
                const auto value = -15.0f + 30.0f * (float) ((seed >> (k * 3)) & 1023u) / 1023.0f;
                stereo.raw[k]->store (value);
                mono.raw[k]->store (value);
            }

            stereo.raw[8]->store (round % 37 < 3 ? 1.0f : 0.0f);

            auto& buffer = buffers[(size_t) round % buffers.size()];
            (buffer.getNumChannels() == 1 ? mono : stereo).processor.processBlock (buffer, midi);
            ++blocks;
        }

        return blocks;
    }
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocksNorCallsTheKernel)
{
    auto stereoProcessor = makePrepared (48000.0, 2, 4096);
    auto monoProcessor = makePrepared (44100.0, 1, 4096);
    Automatable stereo { *stereoProcessor }, mono { *monoProcessor };

    std::vector<juce::AudioBuffer<float>> buffers;

    for (auto size : { 1, 7, 64, 512, 4096 })
        for (int channels : { 1, 2 })
        {
            juce::AudioBuffer<float> buffer (channels, size);

            for (int c = 0; c < channels; ++c)
            {
                const auto noise = signals::noise ((size_t) size, (unsigned) (size + c));
                buffer.copyFrom (c, 0, noise.data(), size);
            }

            buffers.push_back (buffer);
        }

    buffers[3].setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffers[5].setSample (1, 100, std::numeric_limits<float>::infinity());
    buffers.push_back (juce::AudioBuffer<float> (2, 512));
    buffers.back().clear();

    // One session in this process, with the counters on.
    counting = true;
    const auto blocks = runHostileSession (stereo, mono, buffers);
    counting = false;

    EXPECT_GT (blocks, 0);
    EXPECT_EQ (allocations.load(), 0) << "heap allocations in " << blocks << " blocks";
    EXPECT_EQ (locks.load(), 0) << "locks taken in " << blocks << " blocks";

    // One more in a child that the kernel kills on its first system call.
    int pipeEnds[2];
    ASSERT_EQ (pipe (pipeEnds), 0);
    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        close (pipeEnds[0]);

        if (prctl (PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0)
            syscall (SYS_exit, seccompUnavailable);

        const auto childBlocks = runHostileSession (stereo, mono, buffers);
        [[maybe_unused]] const auto written = write (pipeEnds[1], &childBlocks, sizeof (childBlocks));
        syscall (SYS_exit, 0);
    }

    close (pipeEnds[1]);
    long childBlocks = 0;
    const auto received = read (pipeEnds[0], &childBlocks, sizeof (childBlocks));
    close (pipeEnds[0]);

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);

    if (WIFEXITED (status) && WEXITSTATUS (status) == seccompUnavailable)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode: system calls were not checked";

    EXPECT_FALSE (WIFSIGNALED (status)) << "the child was killed by signal " << WTERMSIG (status)
                                        << ": processBlock made a system call";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_EQ (received, (ssize_t) sizeof (childBlocks));
    EXPECT_EQ (childBlocks, blocks);
}

TEST (AudioThread, TheWatchersCatchWhatTheyWatchFor)
{
    // The counters and the seccomp child must be able to fail, or the test
    // above proves nothing.
    counting = true;
    const auto before = allocations.load();
    std::unique_ptr<int> allocated (new int (3));
    std::mutex mutex;
    const auto locksBefore = locks.load();
    mutex.lock();
    mutex.unlock();
    counting = false;

    EXPECT_GT (allocations.load(), before);
    EXPECT_GT (locks.load(), locksBefore);

    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        if (prctl (PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0)
            syscall (SYS_exit, seccompUnavailable);

        getpid();   // any system call outside read, write and exit
        syscall (SYS_exit, 0);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);

    if (WIFEXITED (status) && WEXITSTATUS (status) == seccompUnavailable)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode";

    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
}
