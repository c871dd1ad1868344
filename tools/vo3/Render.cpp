// SPDX-License-Identifier: GPL-3.0-or-later

/*  vo3 render: audio files through the pedal, one, or several at once. */

#include "Commands.h"
#include "files/Paths.h"
#include "RenderJob.h"

#include <sched.h>
#include <sys/stat.h>

#include <condition_variable>
#include <iostream>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace vo3cli
{
    namespace
    {
        /** A file to render, or the reason it will not be. */
        struct PlannedFile
        {
            // Present for a refused file as well, because its message is reported through the job.
            // Released once the file is reported.
            std::unique_ptr<RenderJob> job;
            // Empty when the file is to be rendered.
            std::string refusal;
        };

        /** The name a batch gives IN in FOLDER: its own, with --type's extension if given. */
        std::string batchOutputFor (const Arguments& args, const std::string& folder, const std::string& in)
        {
            auto name = nameOf (in);

            if (args.has ("type"))
            {
                const auto dot = name.find_last_of ('.');
                // With "flac" as the extension, "a.b.wav" becomes "a.b.flac", while ".take" has
                // only a leading dot and becomes ".take.flac". The format pointer is not checked
                // here: render() has already refused an unknown --type.
                name = (dot == std::string::npos || dot == 0 ? name : name.substr (0, dot)) + "." + outputFormatFor (args.get ("type"))->extensions.front();
            }

            return folder + (folder.back() == '/' ? "" : "/") + name;
        }

        /** What names a file: the file itself where it exists, else its path. */
        std::string identityOf (const std::string& path)
        {
            struct stat info;

            // Device and inode together identify a file, so links and different spellings of one
            // path compare equal.
            if (stat (path.c_str(), &info) == 0)
                return std::to_string (info.st_dev) + ":" + std::to_string (info.st_ino);

            return path;
        }

        /** Every IN into FOLDER. No two files of a batch may write one output,
            no output may be another file of the batch, and a file already in
            FOLDER is left as it is unless --overwrite says otherwise: the file
            that would write it is refused, and the batch goes on without it. */
        std::vector<PlannedFile> planBatch (const Arguments& args)
        {
            const auto folder = args.get ("output-folder");
            struct stat info;

            if (stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
                throw Failure { "cannot render into " + folder + ": no such folder" };

            std::map<std::string, std::string> inputs, writtenBy;

            for (const auto& in : args.positional)
            {
                if (in == "-")
                    throw usageError ("render", "- (standard input) cannot be one of several inputs");

                inputs.emplace (identityOf (in), in);
            }

            std::vector<PlannedFile> planned;

            for (const auto& in : args.positional)
            {
                const auto out = batchOutputFor (args, folder, in);
                const auto identity = identityOf (out);
                PlannedFile file;

                const auto other = inputs.find (identity);

                if (other != inputs.end() && other->second != in && ! sameFile (other->second, in))
                    file.refusal = "cannot write " + out + " for " + in + ": it is " + other->second + ", an input of this batch";
                else if (const auto earlier = writtenBy.find (identity); earlier != writtenBy.end())
                    file.refusal = "cannot write " + out + " for " + in + ": " + earlier->second
                                 + " is rendered there in this batch (give the two files different names)";
                else if (! args.has ("overwrite") && identity != out)
                    file.refusal = "cannot write " + out + " for " + in + ": a file of that name is there already, "
                                 "and is left as it is (--overwrite replaces it)";
                else
                    writtenBy.emplace (identity, in);

                file.job = std::make_unique<RenderJob> (args, in, out);
                planned.push_back (std::move (file));
            }

            return planned;
        }

        int numberOfCores()
        {
            // Counts the cores this process may run on, which can be fewer than the machine has.
            cpu_set_t cores;
            return sched_getaffinity (0, sizeof (cores), &cores) == 0 ? std::max (1, CPU_COUNT (&cores)) : 1;
        }

        //==============================================================================
        /** Renders planned files, up to `atOnce` at a time, each on a thread of
            its own, and reports every file in the order given, whichever ends
            first. A mistake in the command line that shows only on opening a
            file stops the run: the files under way finish, then it is thrown.

            Each thread hands its file back through a queue as it ends; the run
            sleeps until one does (waking meanwhile only to redraw the progress
            line, when it shows). */
        class BatchRun
        {
        public:
            // Keeps a reference to the caller's files, which must outlive the run and may be cut
            // short by it. atOnce must be at least 1, or no file would ever start.
            BatchRun (std::vector<PlannedFile>& files, int atOnce, bool reportEach, bool quiet)
                : planned (files), maxRunning ((size_t) atOnce), reportEachFile (reportEach),
                  progress (! quiet, files.size()), collected (files.size(), false)
            {
            }

            /** Returns how many files failed. */
            int run (const std::string& bundle)
            {
                // Each turn fills the free slots, reports what is ready, then sleeps until a
                // thread ends.
                while (reported < planned.size())
                {
                    startWhatCanStart (bundle);
                    reportInOrder();

                    // Reporting may just have finished the run. Waiting then would never end, as
                    // no thread is left to wake it. While a file is still unreported here, at
                    // least one thread is running.
                    if (reported < planned.size())
                        collectFinished (waitForAFile());
                }

                // Thrown only after the loop, when every thread has been joined.
                if (mistake.has_value())
                    throw *mistake;

                return failed;
            }

        private:
            /** A file whose thread has ended, and whether it was rendered. */
            struct Ended
            {
                size_t index;
                bool rendered;
            };

            // Files are opened here, one after another on the run's own thread; only the rendering
            // itself runs in parallel. A file that is refused or fails to open takes no slot, so
            // the loop goes straight on to the next.
            void startWhatCanStart (const std::string& bundle)
            {
                while (! mistake.has_value() && running < maxRunning && next < planned.size())
                {
                    const auto index = next++;
                    auto& file = planned[index];

                    if (! file.refusal.empty())
                    {
                        fail (index, file.refusal);
                        continue;
                    }

                    try
                    {
                        file.job->open (bundle);
                    }
                    catch (const Failure& failure)
                    {
                        // Exit code 2 marks the mistakes that stop the whole run; other failures
                        // cost only their own file.
                        if (failure.exitCode == 2)
                        {
                            mistake = failure;
                            file.job->close();
                            collected[index] = true;
                            // If file 3 is the mistake, files 0 to 2 remain and the loop in run()
                            // ends once they are reported. Shrinking a vector does not move the
                            // elements that stay, so the threads under way keep valid references.
                            // The reference to this file is dead from here on, hence the immediate
                            // return.
                            planned.resize (index);   // nothing after it is reported
                            return;
                        }

                        fail (index, failure.message);
                        continue;
                    }
                    catch (...)
                    {
                        fail (index, describeCurrentException());
                        continue;
                    }

                    ++running;
                    threads.emplace (index, std::thread ([this, index] { renderOnItsThread (index); }));
                }
            }

            // Touches only its own job until it queues the result. The run reads the report after
            // joining the thread, so the report needs no lock.
            void renderOnItsThread (size_t index)
            {
                auto& job = *planned[index].job;
                auto rendered = true;

                // Everything is caught, because an exception that leaves a thread's function ends
                // the program.
                try
                {
                    job.render();
                }
                catch (...)
                {
                    job.report += "vo3: " + describeCurrentException() + "\n";
                    rendered = false;
                }

                {
                    // The inner block releases the lock before the notification, so that the woken
                    // run does not block on it at once.
                    const std::lock_guard<std::mutex> lock (endedLock);
                    ended.push_back ({ index, rendered });
                }

                anEnded.notify_one();
            }

            /** The files that have ended since last asked: waits for one, as long as it takes. */
            std::vector<Ended> waitForAFile()
            {
                std::vector<Ended> taken;

                while (taken.empty())
                {
                    std::unique_lock<std::mutex> lock (endedLock);
                    // Checking the queue itself covers a file that ended before the wait began, as
                    // well as spurious wake-ups.
                    const auto someEnded = [this] { return ! ended.empty(); };

                    if (progress.isShown())
                        anEnded.wait_for (lock, Progress::redrawInterval, someEnded);
                    else
                        anEnded.wait (lock, someEnded);

                    // Takes the whole queue in one step and leaves it empty. The lock is released
                    // before drawing, so render threads never wait for the terminal.
                    taken.swap (ended);
                    lock.unlock();

                    if (taken.empty())
                        drawProgress();
                }

                return taken;
            }

            void collectFinished (const std::vector<Ended>& taken)
            {
                for (const auto& file : taken)
                {
                    auto thread = threads.find (file.index);
                    // Joined before it is erased: destroying a thread that is still joinable ends
                    // the program. After the join nothing else uses the job, so it can be closed.
                    thread->second.join();
                    threads.erase (thread);
                    planned[file.index].job->close();
                    collected[file.index] = true;
                    --running;

                    if (! file.rendered)
                        failedFiles.insert (file.index);
                }

                drawProgress();
            }

            void drawProgress()
            {
                std::vector<const FileProgress*> underWay;

                // The map holds just the threads not yet collected, sorted by index, so files keep
                // their order in the line.
                for (const auto& [index, thread] : threads)
                    underWay.push_back (&planned[index].job->progress);

                progress.update (underWay, reported);
            }

            void reportInOrder()
            {
                // Stops at the first file still unfinished. If file 2 ends first, nothing is
                // printed; after file 0, only 0 is; when 1 ends, 1 and 2 follow together.
                while (reported < planned.size() && collected[reported])
                {
                    auto& job = *planned[reported].job;
                    const auto failedHere = failedFiles.count (reported) != 0;

                    if (failedHere)
                        ++failed;
                    else if (reportEachFile)
                        job.report += "vo3: " + job.inputPath() + " -> " + job.outputPath() + "\n";

                    progress.say (job.report);
                    // Frees the job early, so a long batch does not hold on to every finished one.
                    planned[reported].job.reset();
                    ++reported;
                }
            }

            // For files that never got a thread: running is left alone, and closing the job drops
            // whatever open() had built before it failed.
            void fail (size_t index, const std::string& message)
            {
                planned[index].job->close();
                planned[index].job->report += "vo3: " + message + "\n";
                failedFiles.insert (index);
                collected[index] = true;
            }

            std::vector<PlannedFile>& planned;
            const size_t maxRunning;
            const bool reportEachFile;
            Progress progress;

            // Shared with the render threads.
            std::mutex endedLock;
            // Signalled after each push to the queue.
            std::condition_variable anEnded;
            // Guarded by endedLock.
            std::vector<Ended> ended;

            // The run's own.
            std::vector<bool> collected;
            std::map<size_t, std::thread> threads;
            std::set<size_t> failedFiles;
            // next is the first file not yet started and reported the first not yet reported, so
            // reported never passes next.
            size_t next = 0, running = 0, reported = 0;
            int failed = 0;
            std::optional<Failure> mistake;
        };

        /** The preset --save-preset asks for, written beside its place before
            anything is rendered, so that one that cannot be saved stops the
            command before it writes a file; moved into place once every file
            has rendered. Null when none is asked for. */
        std::unique_ptr<OutputTarget> presetWrittenBeside (const Arguments& args, const std::string& bundle)
        {
            if (! args.has ("save-preset"))
                return {};

            Pedal pedal (bundle, 48000.0, 512, 2);
            pedal.apply (args);
            return pedal.writePresetBeside (args.get ("save-preset"));
        }
    }

    int render (const Arguments& args)
    {
        const auto batch = args.has ("output-folder");

        if (! batch && args.positional.size() != 2)
            throw usageError ("render", "render takes an input and an output file, or inputs and -o FOLDER");

        if (batch && args.positional.empty())
            throw usageError ("render", "render -o FOLDER takes one or more input files");

        if (args.has ("type") && outputFormatFor (args.get ("type")) == nullptr)
            throw usageError ("render", "--type " + args.get ("type") + " is not a format vo3 writes (" + writableFormats() + ")");

        const auto atOnce = args.whole ("jobs", numberOfCores(), 1, 256);
        const auto bundle = findBundle (args);
        checkBundle (bundle);
        const juce::ScopedJuceInitialiser_GUI juceRuntime;

        std::vector<PlannedFile> files;

        if (batch)
        {
            files = planBatch (args);
        }
        else
        {
            files.push_back ({ std::make_unique<RenderJob> (args, args.positional[0], args.positional[1]), {} });
        }

        const auto preset = presetWrittenBeside (args, bundle);
        BatchRun run (files, batch ? atOnce : 1, batch, args.has ("quiet"));
        const auto failed = run.run (bundle);

        if (batch)
            std::cerr << "vo3: " << (int) args.positional.size() - failed << " rendered, " << failed << " failed" << std::endl;

        if (failed == 0 && preset != nullptr)
            preset->commit();

        return failed == 0 ? 0 : 1;
    }
}
