#include "driver/front.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/depfile.h"
#include "driver/manifest.h"
#include "driver/message_text.h"
#include "driver/messages.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/report_json.h"
#include "driver/run.h"
#include "driver/save_file.h"
#include "driver/settings.h"
#include "driver/unpack_run.h"

namespace tessoir {

namespace {

void print(Stream stream, std::string_view text) {
    if (stream == Stream::OUT) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    // Whatever standard output holds so far comes first.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

using TextSink = std::function<void(Stream, std::string_view)>;

// Why a file could not be saved goes to `say`.
bool save_output(const OutputFile& file, const TextSink& say = print) {
    const int error = save_file(file.path, file.content);
    if (error == 0) return true;
    say(Stream::ERR, format_text("\n%scannot write %s: %s\n", PREFIX_ERROR, file.path.c_str(),
                                 save_error_text(file.path, error).c_str()));
    return false;
}

// What identifies a path's file: its device and inode when it exists, else the place it names
// once links and "." and ".." are resolved. Worked out once per path, as every output is
// compared with every input and every other output.
struct FileKey {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path place;
};

FileKey file_key(const std::string& path) {
    FileKey key;
    struct stat st {};
    key.exists = ::stat(path.c_str(), &st) == 0;
    if (key.exists) {
        key.device = st.st_dev;
        key.inode = st.st_ino;
        return key;
    }
    std::error_code ignored;
    key.place = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    return key;
}

// Whether two paths name the same file: the same device and inode when both exist, else the
// same place.
bool same_file(const FileKey& a, const FileKey& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    if (a.exists != b.exists) return false;
    return a.place == b.place;
}

// One run's files for the checks made before anything is written: its plan and inputs, and
// what tells its own files apart in messages ("" on the command line; " of the group at
// gfx.toml:9" in a manifest).
struct PlannedRun {
    const OutputPlan* plan = nullptr;
    const std::vector<std::string>* files = nullptr;
    std::string of_whom;
};

// Whose file it is, for the errors. A run's own group holds the shared tiles' files first, then
// the master palette's.
std::string owner(const PlannedOutput& planned, const PlannedRun& run) {
    if (planned.kind == OutputKind::DEPFILE) return "the dependency file";
    if (planned.kind == OutputKind::REPORT) return "the report";
    if (planned.kind == OutputKind::UNPACKED_PICTURE) return "--unpack";
    if (planned.input >= 0) return (*run.files)[static_cast<size_t>(planned.input)];
    bool shared = false;
    for (const PlannedOutput& before : run.plan->of_input(-1)) {
        if (before.kind == OutputKind::SHARED_TILES) shared = true;
        if (before.kind == OutputKind::MASTER_PALETTE) shared = false;
        if (&before == &planned) break;
    }
    return (shared ? "the shared tiles" : "the master palette") + run.of_whom;
}

// Runs whose outputs would overwrite one of their inputs or each other stop before anything is
// written: either way a file the user wants would be lost without a word. `rename` says what
// gives files other names or folders.
bool outputs_are_distinct(std::span<const PlannedRun> runs, const char* rename = "-o") {
    struct Input {
        const std::string* path;
        FileKey key;
    };
    struct Output {
        const PlannedOutput* planned;
        const PlannedRun* run;
        FileKey key;
    };
    std::vector<Input> inputs;
    std::vector<Output> outputs;
    for (const PlannedRun& run : runs) {
        for (const std::string& input : *run.files) inputs.push_back({&input, file_key(input)});
        // The tile and palette files the run reads are inputs as much as the images.
        for (const std::string& input : run.plan->read_files) inputs.push_back({&input, file_key(input)});
        for (const PlannedOutput& planned : run.plan->outputs)
            outputs.push_back({&planned, &run, file_key(planned.path)});
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Output& output = outputs[i];
        for (const Input& input : inputs) {
            if (same_file(output.key, input.key)) {
                print(Stream::ERR, format_text("\n%sthe output %s of %s would overwrite the input file %s\n",
                                               PREFIX_ERROR, output.planned->path.c_str(),
                                               owner(*output.planned, *output.run).c_str(), input.path->c_str()));
                return false;
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (same_file(output.key, outputs[j].key)) {
                print(Stream::ERR,
                      format_text("\n%s%s and %s would both be written to %s; give them different names or output "
                                  "folders (%s)\n",
                                  PREFIX_ERROR, owner(*outputs[j].planned, *outputs[j].run).c_str(),
                                  owner(*output.planned, *output.run).c_str(), output.planned->path.c_str(), rename));
                return false;
            }
        }
    }
    return true;
}

// A dependency file must name every input and output in a rule, which Make reads line by line.
bool depfile_can_name_all(const Settings& settings, std::span<const PlannedRun> runs) {
    if (settings.depfile.empty()) return true;
    std::vector<std::string> paths;
    for (const PlannedRun& run : runs) {
        paths.insert(paths.end(), run.files->begin(), run.files->end());
        paths.insert(paths.end(), run.plan->read_files.begin(), run.plan->read_files.end());
        for (const PlannedOutput& planned : run.plan->outputs) paths.push_back(planned.path);
    }
    const std::optional<std::string> path = path_make_cannot_name(paths);
    if (!path) return true;
    print(Stream::ERR, format_text("\n%s--depfile cannot name %s: a Make rule cannot hold a newline in a file name; "
                                   "rename it, or leave out --depfile\n",
                                   PREFIX_ERROR, path->c_str()));
    return false;
}

// The progress line's text, often nothing.
void print_progress(const std::string& text) {
    if (!text.empty()) print(Stream::ERR, text);
}

// The dependency file names itself first, then every other file of the plan that the run saved;
// the images and the tile and palette files it read are what they depend on.
std::string dependency_text(const OutputPlan& plan, const std::vector<char>& saved,
                            const std::vector<std::string>& files) {
    std::vector<std::string> targets;
    for (const PlannedOutput& planned : plan.outputs)
        if (planned.kind == OutputKind::DEPFILE) targets.push_back(planned.path);
    for (size_t i = 0; i < plan.outputs.size(); ++i)
        if (saved[i] != 0 && plan.outputs[i].kind != OutputKind::DEPFILE) targets.push_back(plan.outputs[i].path);
    std::vector<std::string> read = files;
    read.insert(read.end(), plan.read_files.begin(), plan.read_files.end());
    return depfile_text(targets, read);
}

// Saves one of the files the command line makes after the run (the report, the dependency file).
bool save_after_run(const OutputPlan& plan, OutputKind kind, std::string content, std::vector<char>& saved) {
    for (size_t i = 0; i < plan.outputs.size(); ++i) {
        const PlannedOutput& planned = plan.outputs[i];
        if (planned.kind != kind) continue;
        if (!save_output({planned.path, kind, "", std::move(content), i})) return false;
        saved[i] = 1;
        return true;
    }
    return true;
}

// A message as printed: a quiet run has no reading line to tell which picture a warning or
// error is about, so the message names it.
std::string printed_text(const Message& message, const Settings& settings, const std::vector<std::string>& files) {
    TextOptions options;
    options.quiet = settings.quiet;
    if (settings.quiet && message.input >= 0 && static_cast<size_t>(message.input) < files.size())
        options.input_name = files[static_cast<size_t>(message.input)];
    return message_text(message, options);
}

// The dependency file is saved after a run that wrote all it should, and touched even when its
// content stays, so that it can stand for the run in a build rule.
bool save_depfile(const std::string& path, const std::string& text) {
    if (!save_output({path, OutputKind::DEPFILE, "", text, 0})) return false;
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) {
        print(Stream::ERR, format_text("\n%scannot touch %s: %s\n", PREFIX_ERROR, path.c_str(), std::strerror(errno)));
        return false;
    }
    return true;
}

// --- Manifests ---------------------------------------------------------------------------

// The whole of a regular file; false with the reason when it cannot be read.
bool read_text_file(const std::string& path, std::string& text, std::string& why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

// One group of a manifest on its way: its run's settings, plan and what became of it.
struct GroupRun {
    const ManifestGroup* group = nullptr;
    Settings settings;
    OutputPlan plan;
    std::vector<char> saved;
    size_t first_picture = 0;  // where its pictures stand among the manifest's, for the progress line
    int status = 0;
    // What it printed, kept while groups are made side by side and shown in their order.
    std::vector<std::pair<Stream, std::string>> log;
    bool done = false;
};

// A file a group's run asks the saving thread to write.
struct SaveRequest {
    const OutputFile* file = nullptr;
    GroupRun* group = nullptr;
    bool done = false;
    bool saved = false;
};

// Runs one group's conversion; a failure that ends it (out of memory) is said and ends that
// group alone, as it would end its command line.
void convert_group(GroupRun& run, const RunIo& io) {
    try {
        run.status = run_conversion(run.settings, run.plan, run.group->files, io, nullptr, run.group->pictures);
    } catch (const std::bad_alloc&) {
        io.messages(Message{MessageKind::IMAGE_ERROR, {static_cast<int64_t>(ImageError::MEMORY)}, {"out of memory"}});
        run.status = 1;
    } catch (const std::exception& error) {
        io.messages(Message{MessageKind::IMAGE_ERROR, {static_cast<int64_t>(ImageError::UNKNOWN)}, {error.what()}});
        run.status = 1;
    }
}

// The groups one after another on this thread, printing and saving as a command line does.
void convert_in_turn(std::vector<GroupRun>& runs, ProgressLine& progress, size_t pictures) {
    const bool out_on_terminal = ::isatty(STDOUT_FILENO) == 1;
    const TextSink say = [&progress, out_on_terminal](Stream stream, std::string_view text) {
        if (stream == Stream::ERR || out_on_terminal) print_progress(progress_clear(progress));
        print(stream, text);
    };
    for (GroupRun& run : runs) {
        RunIo io;
        io.messages = [&](const Message& message) {
            say(message_stream(message), printed_text(message, run.settings, run.group->files));
        };
        io.save = [&](const OutputFile& file) {
            const bool ok = save_output(file, say);
            if (ok) run.saved[file.planned] = 1;
            return ok;
        };
        io.starting_image = [&](size_t index, size_t, const std::string& file) {
            print_progress(
                progress_update(progress, run.first_picture + index, pictures, file, std::chrono::steady_clock::now()));
        };
        convert_group(run, io);
    }
}

// Up to `threads` groups made side by side. Their files are saved here, on the one thread that
// takes the interrupts, as they ask; what each printed is shown once it is done, in the
// manifest's order, so that the output is the same as one after another.
void convert_side_by_side(std::vector<GroupRun>& runs, unsigned threads, ProgressLine& progress, size_t pictures) {
    std::mutex mutex;
    std::condition_variable asked, answered;
    std::deque<SaveRequest*> requests;
    size_t next = 0;
    auto work = [&] {
        for (;;) {
            GroupRun* run = nullptr;
            {
                std::lock_guard lock(mutex);
                if (next >= runs.size()) return;
                run = &runs[next++];
            }
            RunIo io;
            // Only this thread touches the log, but while the saving thread writes into it for
            // a save this thread waits for.
            io.messages = [run](const Message& message) {
                run->log.emplace_back(message_stream(message), printed_text(message, run->settings, run->group->files));
            };
            io.save = [&, run](const OutputFile& file) {
                SaveRequest request{&file, run};
                std::unique_lock lock(mutex);
                requests.push_back(&request);
                asked.notify_one();
                answered.wait(lock, [&] { return request.done; });
                return request.saved;
            };
            convert_group(*run, io);
            std::lock_guard lock(mutex);
            run->done = true;
            asked.notify_one();
        }
    };
    std::vector<std::thread> workers;
    {
        // The interrupts that remove a save's temporary file stay with this thread.
        sigset_t blocked, previous;
        sigemptyset(&blocked);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        try {
            for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
        } catch (const std::system_error&) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    // Where the system starts none, this thread makes them itself.
    if (workers.empty()) {
        convert_in_turn(runs, progress, pictures);
        return;
    }
    const bool out_on_terminal = ::isatty(STDOUT_FILENO) == 1;
    size_t shown = 0;
    std::unique_lock lock(mutex);
    while (shown < runs.size()) {
        asked.wait(lock, [&] { return !requests.empty() || runs[shown].done; });
        while (!requests.empty()) {
            SaveRequest* request = requests.front();
            requests.pop_front();
            lock.unlock();
            GroupRun& run = *request->group;
            const OutputFile& file = *request->file;
            const int input = run.plan.outputs[file.planned].input;
            if (input >= 0)
                print_progress(progress_update(progress, run.first_picture + static_cast<size_t>(input), pictures,
                                               run.group->files[static_cast<size_t>(input)],
                                               std::chrono::steady_clock::now()));
            const bool ok = save_output(file, [&run](Stream stream, std::string_view text) {
                run.log.emplace_back(stream, std::string(text));
            });
            if (ok) run.saved[file.planned] = 1;
            lock.lock();
            request->saved = ok;
            request->done = true;
            answered.notify_all();
        }
        while (shown < runs.size() && runs[shown].done) {
            lock.unlock();
            for (const auto& [stream, text] : runs[shown].log) {
                if (stream == Stream::ERR || out_on_terminal) print_progress(progress_clear(progress));
                print(stream, text);
            }
            runs[shown].log.clear();
            lock.lock();
            ++shown;
        }
    }
    lock.unlock();
    for (std::thread& worker : workers) worker.join();
}

// What a manifest run reads: the manifest, every picture once, and the folders whose entries the
// patterns matched, so that a picture added to one converts the manifest again.
std::vector<std::string> manifest_inputs(const std::string& path, const Manifest& manifest) {
    std::vector<std::string> inputs = {path};
    std::set<std::string> named = {path};
    for (const ManifestGroup& group : manifest.groups) {
        for (const std::string& file : group.files)
            if (named.insert(file).second) inputs.push_back(file);
        // The tile and palette files a group reads.
        for (const std::string* file : {&group.settings.tiles_from, &group.settings.palette_from})
            if (!file->empty() && named.insert(*file).second) inputs.push_back(*file);
    }
    for (const std::string& folder : manifest.searched)
        if (named.insert(folder).second) inputs.push_back(folder);
    return inputs;
}

// Every group of the manifest, as the command lines of its groups run one after another would
// convert them (with one banner); the listing and the dependency file cover them all.
int run_manifest(const Settings& settings) {
    const bool list_only = settings.list_outputs || settings.list_inputs;
    // The groups start from the command line's options; the command's own files are its own.
    Settings base = settings;
    base.depfile.clear();
    base.list_outputs = false;
    base.list_inputs = false;
    base.manifest.clear();
    // Its pictures are named as files on purpose, whatever they begin with.
    base.end_of_options = true;
    std::string text;
    std::string why;
    Manifest manifest;
    if (!read_text_file(settings.manifest, text, why))
        manifest.errors.push_back({MessageKind::MANIFEST_ERROR, {0}, {settings.manifest, "cannot be read: " + why}});
    else
        manifest = read_manifest(settings.manifest, text, base);
    // Its options' warnings go with the parser's, ahead of the banner.
    for (const Message& message : manifest.warnings)
        print(list_only ? Stream::ERR : message_stream(message), message_text(message));
    if (!list_only) print(Stream::OUT, banner_text(settings.quiet));
    if (!manifest.errors.empty()) {
        for (const Message& message : manifest.errors) print(Stream::ERR, message_text(message));
        return 1;
    }

    std::vector<GroupRun> runs(manifest.groups.size());
    size_t pictures = 0;
    const unsigned threads_wanted =
        settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
    const unsigned side_by_side =
        static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(threads_wanted, manifest.groups.size())));
    for (size_t g = 0; g < runs.size(); ++g) {
        GroupRun& run = runs[g];
        run.group = &manifest.groups[g];
        run.settings = run.group->settings;
        // Each group's pictures share the threads the groups made at once leave it.
        run.settings.jobs = std::max(1u, threads_wanted / side_by_side);
        run.plan = plan_run(run.settings, run.group->files, run.group->pictures);
        run.saved.assign(run.plan.outputs.size(), 0);
        run.first_picture = pictures;
        pictures += run.group->files.size();
    }
    if (list_only) {
        for (const GroupRun& run : runs)
            for (const PlannedOutput& planned : run.plan.outputs)
                if (settings.list_outputs) print(Stream::OUT, planned.path + "\n");
        if (settings.list_inputs)
            for (const std::string& input : manifest_inputs(settings.manifest, manifest))
                print(Stream::OUT, input + "\n");
        return 0;
    }

    // The manifest and the dependency file are checked with the groups' files.
    OutputPlan own;
    if (!settings.depfile.empty()) own.outputs.push_back({settings.depfile, OutputKind::DEPFILE, -1, "", "", true});
    const std::vector<std::string> manifest_file = {settings.manifest};
    std::vector<PlannedRun> planned;
    planned.push_back({&own, &manifest_file, ""});
    for (const GroupRun& run : runs)
        planned.push_back({&run.plan, &run.group->files,
                           format_text(" of the group at %s:%d", settings.manifest.c_str(), run.group->line)});
    if (!outputs_are_distinct(planned, "palette or output-dir")) return 1;
    if (!depfile_can_name_all(settings, planned)) return 1;
    if (const std::optional<std::string> path = path_make_cannot_name(manifest.searched);
        path && !settings.depfile.empty()) {
        print(Stream::ERR, format_text("\n%s--depfile cannot name %s: a Make rule cannot hold a newline in a file "
                                       "name; rename it, or leave out --depfile\n",
                                       PREFIX_ERROR, path->c_str()));
        return 1;
    }

    ProgressLine progress;
    progress.enabled = !settings.quiet && ::isatty(STDERR_FILENO) == 1;
    progress.start = std::chrono::steady_clock::now();
    if (side_by_side > 1)
        convert_side_by_side(runs, side_by_side, progress, pictures);
    else
        convert_in_turn(runs, progress, pictures);
    print_progress(progress_clear(progress));
    const bool all_done = std::all_of(runs.begin(), runs.end(), [](const GroupRun& run) { return run.status == 0; });
    // A failed run leaves the old dependency file, so the build retries it.
    if (!all_done) return 1;
    if (settings.depfile.empty()) return 0;
    // The files written, then what they are made from.
    std::vector<std::string> targets = {settings.depfile};
    for (const GroupRun& run : runs)
        for (size_t i = 0; i < run.plan.outputs.size(); ++i)
            if (run.saved[i] != 0) targets.push_back(run.plan.outputs[i].path);
    return save_depfile(settings.depfile, depfile_text(targets, manifest_inputs(settings.manifest, manifest))) ? 0 : 1;
}

int run(int argc, const char* const* argv) {
    Settings settings;
    // Parser messages are held until it is known whether standard output is free for them: a
    // --list-outputs run keeps it for the paths alone.
    std::vector<Message> held;
    const int first =
        parse_options(argc, argv, settings, [&held](const Message& message) { held.push_back(message); });
    const bool list_only =
        (settings.list_outputs || settings.list_inputs) && first != 0 && !settings.show_help && !settings.show_version;
    for (const Message& message : held)
        print(list_only ? Stream::ERR : message_stream(message), message_text(message));
    if (settings.show_help) {
        print(Stream::OUT, usage_text(argv[0]));
        return 0;
    }
    if (settings.show_version) {
        print(Stream::OUT, version_text());
        return 0;
    }
    if (!settings.manifest.empty() && first != 0) return run_manifest(settings);
    const std::vector<std::string> files(argv + (first == 0 ? argc : first), argv + argc);
    const bool unpacking = !settings.unpack_path.empty();
    // An --unpack run reads the data files its options name.
    const std::vector<std::string> inputs = unpacking ? unpack_inputs(settings) : files;
    const OutputPlan plan = plan_run(settings, inputs);
    if (list_only) {
        for (const PlannedOutput& planned : plan.outputs)
            if (!planned.after_run && settings.list_outputs) print(Stream::OUT, planned.path + "\n");
        if (settings.list_inputs)
            for (const std::string& file : inputs) print(Stream::OUT, file + "\n");
        if (settings.list_inputs)
            for (const std::string& file : plan.read_files) print(Stream::OUT, file + "\n");
        return 0;
    }
    std::vector<std::string> parser_warnings;
    for (const Message& message : held)
        if (message_severity(message) == Severity::WARNING) parser_warnings.push_back(message_words(message));
    print(Stream::OUT, banner_text(settings.quiet));
    if (first == 0) {
        print(Stream::ERR, usage_text(argv[0]));
        return 1;
    }
    if (const std::optional<Message> error = unpack_option_error(settings, files)) {
        print(message_stream(*error), message_text(*error));
        return 1;
    }
    const PlannedRun planned_run{&plan, &inputs, ""};
    if (!outputs_are_distinct({&planned_run, 1})) return 1;
    if (!depfile_can_name_all(settings, {&planned_run, 1})) return 1;

    // The progress line lives on a terminal's standard error only, and gives way to every
    // message, so neither a file, a pipe nor standard output ever holds it.
    ProgressLine progress;
    progress.enabled = !settings.quiet && ::isatty(STDERR_FILENO) == 1;
    progress.start = std::chrono::steady_clock::now();
    std::vector<char> saved(plan.outputs.size(), 0);
    RunIo io;
    // Text for standard output moves the line only when it shares the terminal.
    const bool out_on_terminal = ::isatty(STDOUT_FILENO) == 1;
    const TextSink say = [&progress, out_on_terminal](Stream stream, std::string_view text) {
        if (stream == Stream::ERR || out_on_terminal) print_progress(progress_clear(progress));
        print(stream, text);
    };
    io.messages = [&say, &settings, &files](const Message& message) {
        say(message_stream(message), printed_text(message, settings, files));
    };
    io.save = [&saved, &say](const OutputFile& file) {
        const bool ok = save_output(file, say);
        if (ok) saved[file.planned] = 1;
        return ok;
    };
    io.starting_image = [&progress](size_t index, size_t count, const std::string& file) {
        print_progress(progress_update(progress, index, count, file, std::chrono::steady_clock::now()));
    };
    RunReport report;
    const bool reporting = !settings.report_path.empty();
    int status = unpacking ? run_unpack(settings, plan, io)
                           : run_conversion(settings, plan, files, io, reporting ? &report : nullptr);
    print_progress(progress_clear(progress));
    if (reporting && report.completed &&
        !save_after_run(plan, OutputKind::REPORT, report_json(settings, report, parser_warnings), saved))
        status = 1;
    // A failed run leaves the old dependency file, so the build retries it.
    if (status != 0 || settings.depfile.empty()) return status;
    // The dependency file names itself first and is touched on every run, even when its content
    // stays, so it can stand for the run in a build rule: the files it lists keep their time when
    // unchanged.
    return save_depfile(settings.depfile, dependency_text(plan, saved, inputs)) ? 0 : 1;
}

}  // namespace

int run_command_line(int argc, const char* const* argv) {
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        print(Stream::ERR, format_text("\n%sout of memory\n", PREFIX_ERROR));
        status = 1;
    } catch (const std::exception& error) {
        print(Stream::ERR, format_text("\n%s%s\n", PREFIX_ERROR, error.what()));
        status = 1;
    }
    // Output that never reached standard output is a failed run, whatever else went well.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "\n%scannot write standard output: %s\n", PREFIX_ERROR, std::strerror(error));
        status = 1;
    }
    return status;
}

}  // namespace tessoir
