// rigsplit_bench: whole runs of rigsplit against their copy floor.
//
//   rigsplit_bench [--runs N] [--work DIR]     (defaults: 21 runs, work/ beside it)
//
// Generates the large sample model (an MDS of about 9.5 MB, 128 bones, an
// MDM just under the 1,000,000-byte limit), converts it once, and then times,
// side by side and interleaved, N whole processes of each of:
//   MODE 3  load the MDS twice, build and save the MDM and the MDX;
//   MODE 6  load, rescale and save the MDM;
//   MODE 7  load, rescale and save the MDX;
//   MODE 6 and MODE 7 again, into an output that does not exist yet: the
//           first three replace the output of the run before them, which
//           the tool flushes to the disk before the rename (a new file needs
//           no flush), so the pair shows what that flush costs;
// and of the floor of each: rigsplit_floor doing the same file reads and
// writes (one fread per load, one fwrite per save, the same byte counts) and
// nothing else. It prints the median wall time of each, the ratio
// mode / floor, and the peak resident memory of each run against the sizes
// of the files that the run holds at once. Then it counts the instructions
// of one run of each under callgrind (when valgrind is installed), per byte
// of the file the mode reads: a figure that stays the same on a shared
// machine where times do not.
//
// Every process is started with posix_spawn from this driver, which never
// holds a model file itself: on Linux a child's peak resident figure can
// include the resident memory of the process it was started from, so the
// driver stays small (and is linked statically where the system allows).
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when the
// benchmark could not run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kTimeTarget = 1.5;              // mode time / floor time
constexpr double kMode3CpuTarget = 1.1;          // MODE 3 CPU time / floor CPU time
constexpr double kMode3InstructionTarget = 0.9;  // MODE 3 instructions per MDS byte
constexpr int64_t kMemoryTarget = 2000000;       // bytes above the files held at once
constexpr int32_t kMdsCapacity = 10000000;       // the tool's read caps
constexpr int32_t kMdmCapacity = 1000000;

struct Figures {
    bool ok = false;
    int exitStatus = -1;
    double wallMs = 0;
    double cpuMs = 0;
    int64_t peakBytes = 0;
};

double Milliseconds(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 +
           static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

// Runs argv[0] in dir with standard output to outputPath and waits for it.
Figures Run(const std::vector<std::string>& argv, const std::string& dir,
            const std::string& outputPath) {
    Figures figures;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    int spawnError = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        std::fprintf(stderr, "rigsplit_bench: cannot start %s: %s\n", args[0],
                     std::strerror(spawnError));
        return figures;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return figures;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    figures.ok = WIFEXITED(status);
    figures.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    figures.wallMs = Milliseconds(start, end);
    figures.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    figures.peakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // KiB on Linux
    return figures;
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    bool ok = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && ok;
}

std::string ReadText(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
    return text;
}

int64_t FileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// A complete rigsplit run: exit status 1, the closing line, no error and no
// surface size warning.
bool ToolRunClean(const Figures& figures, const std::string& outputPath) {
    std::string text = ReadText(outputPath);
    bool clean = figures.ok && figures.exitStatus == 1 &&
                 text.find("--- All done ---") != std::string::npos &&
                 text.find("ERROR") == std::string::npos && text.find("Oops") == std::string::npos;
    if (!clean) {
        std::fprintf(stderr,
                     "rigsplit_bench: the run did not complete cleanly (exit status %d); "
                     "its output is in %s\n",
                     figures.exitStatus, outputPath.c_str());
    }
    return clean;
}

std::string Grouped(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string CpuName() {
    std::string text = ReadText("/proc/cpuinfo");
    size_t at = text.find("model name");
    if (at == std::string::npos) return "unknown processor";
    size_t colon = text.find(':', at);
    size_t end = text.find('\n', at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) return "unknown";
    return text.substr(colon + 2, end - colon - 2);
}

struct Case {
    const char* label = "";
    std::string dir;
    std::vector<std::string> floor;
    int64_t held = 0;  // bytes of the files the run holds at once
    // Removed before every run, so that the outputs are new files.
    std::vector<std::string> removedFirst;
    std::vector<double> wall, floorWall, cpu, floorCpu;
    int64_t peak = 0, floorPeak = 0;
};

Case MakeCase(const char* label, std::string dir, std::vector<std::string> floor, int64_t held,
              std::vector<std::string> removedFirst = {}) {
    Case c;
    c.label = label;
    c.dir = std::move(dir);
    c.floor = std::move(floor);
    c.held = held;
    c.removedFirst = std::move(removedFirst);
    return c;
}

// The instructions a whole run executes, counted by callgrind (valgrind),
// which gives the same figure on a busy machine where times scatter: the
// count of its output file's "summary:" line. -1 when valgrind could not
// run it.
int64_t CountInstructions(const std::vector<std::string>& argv, const std::string& dir) {
    const std::string counts = dir + "/callgrind.out";
    std::vector<std::string> command = {"/usr/bin/env", "valgrind", "--tool=callgrind",
                                        "--callgrind-out-file=" + counts};
    command.insert(command.end(), argv.begin(), argv.end());
    Figures run = Run(command, dir, dir + "/callgrind.txt");
    std::string text = ReadText(counts);
    unlink(counts.c_str());
    size_t at = text.find("\nsummary:");
    if (!run.ok || at == std::string::npos) return -1;
    return std::strtoll(text.c_str() + at + 9, nullptr, 10);
}

int Usage() {
    std::fprintf(stderr, "usage: rigsplit_bench [--runs N] [--work DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    std::string work = RIGSPLIT_BENCH_WORK;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1) return Usage();
        } else if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
            work = argv[++i];
        } else {
            return Usage();
        }
    }
    const std::string tool = RIGSPLIT_EXE;
    const std::string floorTool = RIGSPLIT_FLOOR_EXE;
    if (!MakeDir(work)) {
        std::fprintf(stderr, "rigsplit_bench: cannot create %s\n", work.c_str());
        return 2;
    }
    for (const char* sub :
         {"prepare", "mode3", "mode6", "mode7", "mode6new", "mode7new", "alone"}) {
        if (!MakeDir(work + "/" + sub)) return 2;
    }

    // The model and its conversion, once.
    std::printf("Generating the large sample model...\n");
    std::fflush(stdout);
    Figures made = Run({RIGSPLIT_SAMPLE_EXE, "--large", "bench.mds"}, work, work + "/sample.txt");
    if (!made.ok || made.exitStatus != 0) {
        std::fprintf(stderr, "rigsplit_bench: generating the model failed\n");
        return 2;
    }
    std::printf("%s", ReadText(work + "/sample.txt").c_str());
    if (!WriteText(work + "/prepare/rigsplit.cfg",
                   "MODE=3\nMDS=../bench.mds\nMDM=../bench.mdm\nMDX=../bench.mdx\nBASEFRAME=0\n")) {
        return 2;
    }
    Figures prepared = Run({tool}, work + "/prepare", work + "/prepare/output.txt");
    if (!ToolRunClean(prepared, work + "/prepare/output.txt")) return 2;
    const int64_t mds = FileSize(work + "/bench.mds");
    const int64_t mdm = FileSize(work + "/bench.mdm");
    const int64_t mdx = FileSize(work + "/bench.mdx");

    bool written = WriteText(work + "/mode3/rigsplit.cfg",
                             "MODE=3\nMDS=../bench.mds\nMDM=out.mdm\nMDX=out.mdx\nBASEFRAME=0\n"
                             "REPORT=0\n") &&
                   WriteText(work + "/mode6/rigsplit.cfg",
                             "MODE=6\nMDMSOURCE=../bench.mdm\nRESCALEFACTOR=150\nMDM=out.mdm\n") &&
                   WriteText(work + "/mode7/rigsplit.cfg",
                             "MODE=7\nMDXSOURCE=../bench.mdx\nRESCALEFACTOR=150\nMDX=out.mdx\n") &&
                   WriteText(work + "/mode6new/rigsplit.cfg",
                             "MODE=6\nMDMSOURCE=../bench.mdm\nRESCALEFACTOR=150\nMDM=out.mdm\n") &&
                   WriteText(work + "/mode7new/rigsplit.cfg",
                             "MODE=7\nMDXSOURCE=../bench.mdx\nRESCALEFACTOR=150\nMDX=out.mdx\n");
    if (!written) return 2;
    const std::string cap = std::to_string(kMdsCapacity);
    const std::string mdmCap = std::to_string(kMdmCapacity);
    std::vector<Case> cases = {
        MakeCase("MODE 3 (MDS to MDM and MDX)", work + "/mode3",
                 {floorTool, "read", "../bench.mds", cap, "write", "floor.mdm", std::to_string(mdm),
                  "read", "../bench.mds", cap, "write", "floor.mdx", std::to_string(mdx)},
                 mds + mdm + mdx),
        MakeCase(
            "MODE 6 (rescale MDM)", work + "/mode6",
            {floorTool, "read", "../bench.mdm", mdmCap, "write", "floor.mdm", std::to_string(mdm)},
            mdm),
        MakeCase(
            "MODE 7 (rescale MDX)", work + "/mode7",
            {floorTool, "read", "../bench.mdx", cap, "write", "floor.mdx", std::to_string(mdx)},
            mdx),
        MakeCase(
            "MODE 6, new output file", work + "/mode6new",
            {floorTool, "read", "../bench.mdm", mdmCap, "write", "floor.mdm", std::to_string(mdm)},
            mdm, {"out.mdm", "floor.mdm"}),
        MakeCase(
            "MODE 7, new output file", work + "/mode7new",
            {floorTool, "read", "../bench.mdx", cap, "write", "floor.mdx", std::to_string(mdx)},
            mdx, {"out.mdx", "floor.mdx"}),
    };

    // One untimed round checks that every run completes, then the timed
    // rounds alternate mode and floor so that drift hits both alike.
    for (Case& c : cases) {
        if (!ToolRunClean(Run({tool}, c.dir, c.dir + "/output.txt"), c.dir + "/output.txt")) {
            return 2;
        }
        Figures floor = Run(c.floor, c.dir, "/dev/null");
        if (!floor.ok || floor.exitStatus != 0) {
            std::fprintf(stderr, "rigsplit_bench: the floor run failed in %s\n", c.dir.c_str());
            return 2;
        }
    }
    std::printf("Timing %d runs of each...\n", runs);
    std::fflush(stdout);
    for (int round = 0; round < runs; ++round) {
        for (Case& c : cases) {
            for (const std::string& name : c.removedFirst) unlink((c.dir + "/" + name).c_str());
            // Each run starts with no dirty pages left by the run before it.
            sync();
            Figures mode = Run({tool}, c.dir, "/dev/null");
            sync();
            Figures floor = Run(c.floor, c.dir, "/dev/null");
            if (!mode.ok || mode.exitStatus != 1 || !floor.ok || floor.exitStatus != 0) {
                std::fprintf(stderr, "rigsplit_bench: a timed run failed in %s\n", c.dir.c_str());
                return 2;
            }
            c.wall.push_back(mode.wallMs);
            c.cpu.push_back(mode.cpuMs);
            c.floorWall.push_back(floor.wallMs);
            c.floorCpu.push_back(floor.cpuMs);
            c.peak = std::max(c.peak, mode.peakBytes);
            c.floorPeak = std::max(c.floorPeak, floor.peakBytes);
        }
    }
    // Instructions, once per case: a count does not vary from run to run.
    std::printf("Counting instructions with callgrind...\n");
    std::fflush(stdout);
    std::vector<int64_t> instructions, floorInstructions;
    for (const Case& c : cases) {
        instructions.push_back(CountInstructions({tool}, c.dir));
        floorInstructions.push_back(CountInstructions(c.floor, c.dir));
    }
    // The processes with nothing to do: rigsplit without a configuration
    // file (it takes its buffers, then stops) and the floor without steps.
    Figures toolAlone = Run({tool}, work + "/alone", "/dev/null");
    Figures floorAlone = Run({floorTool}, work + "/alone", "/dev/null");

    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("\nMachine: %ld CPUs, %s\n", cpus, CpuName().c_str());
    std::printf("Files: bench.mds %s bytes, bench.mdm %s bytes, bench.mdx %s bytes\n",
                Grouped(mds).c_str(), Grouped(mdm).c_str(), Grouped(mdx).c_str());
    std::printf("Median of %d runs; peak resident memory is the largest of the runs.\n\n", runs);
    std::printf("%-28s %9s %9s %6s %-7s | %9s %9s | %11s %11s %10s %s\n", "", "wall ms", "floor ms",
                "ratio", "<= 1.5", "cpu ms", "floor cpu", "peak RSS", "files held", "above",
                "<= 2,000,000");
    bool allMet = true;
    for (const Case& c : cases) {
        double wall = Median(c.wall);
        double floorWall = Median(c.floorWall);
        double ratio = wall / floorWall;
        int64_t above = c.peak - c.held;
        bool timeMet = ratio <= kTimeTarget;
        bool memoryMet = above <= kMemoryTarget;
        allMet = allMet && timeMet && memoryMet;
        std::printf("%-28s %9.2f %9.2f %6.2f %-7s | %9.2f %9.2f | %11s %11s %10s %s\n", c.label,
                    wall, floorWall, ratio, timeMet ? "met" : "MISSED", Median(c.cpu),
                    Median(c.floorCpu), Grouped(c.peak).c_str(), Grouped(c.held).c_str(),
                    Grouped(above).c_str(), memoryMet ? "met" : "MISSED");
    }
    // Per byte of the file each mode reads: the MDS, the MDM, the MDX.
    const int64_t input[] = {mds, mdm, mdx, mdm, mdx};
    std::printf("\n%-28s %15s %9s %15s %9s %9s\n", "instructions (callgrind)", "mode", "per byte",
                "floor", "per byte", "cpu ratio");
    for (size_t i = 0; i < cases.size(); ++i) {
        double cpuRatio = Median(cases[i].cpu) / Median(cases[i].floorCpu);
        if (instructions[i] < 0 || floorInstructions[i] < 0) {
            std::printf("%-28s %15s %9s %15s %9s %9.2f\n", cases[i].label, "not counted", "",
                        "not counted", "", cpuRatio);
            continue;
        }
        std::printf(
            "%-28s %15s %9.3f %15s %9.3f %9.2f\n", cases[i].label, Grouped(instructions[i]).c_str(),
            static_cast<double>(instructions[i]) / static_cast<double>(input[i]),
            Grouped(floorInstructions[i]).c_str(),
            static_cast<double>(floorInstructions[i]) / static_cast<double>(input[i]), cpuRatio);
    }
    const double mode3Cpu = Median(cases[0].cpu) / Median(cases[0].floorCpu);
    const bool mode3CpuMet = mode3Cpu <= kMode3CpuTarget;
    allMet = allMet && mode3CpuMet;
    std::printf("MODE 3 CPU time against the floor: %.2f, <= %.1f %s.\n", mode3Cpu, kMode3CpuTarget,
                mode3CpuMet ? "met" : "MISSED");
    if (instructions[0] >= 0) {
        const double perByte = static_cast<double>(instructions[0]) / static_cast<double>(mds);
        const bool met = perByte <= kMode3InstructionTarget;
        allMet = allMet && met;
        std::printf("MODE 3 instructions per MDS byte: %.3f, <= %.1f %s.\n", perByte,
                    kMode3InstructionTarget, met ? "met" : "MISSED");
    } else {
        std::printf("MODE 3 instructions per MDS byte: not counted (valgrind did not run).\n");
    }
    std::printf("\nPeak RSS of the floor runs: MODE 3 %s, MODE 6 %s, MODE 7 %s bytes.\n",
                Grouped(cases[0].floorPeak).c_str(), Grouped(cases[1].floorPeak).c_str(),
                Grouped(cases[2].floorPeak).c_str());
    // The floor writes its file without a flush either way.
    std::printf(
        "Replacing an existing output (flushed to the disk) against a new one: MODE 6 %+.2f ms, "
        "MODE 7 %+.2f ms.\n",
        Median(cases[1].wall) - Median(cases[3].wall),
        Median(cases[2].wall) - Median(cases[4].wall));
    std::printf(
        "Processes with nothing to do: rigsplit without a configuration file %s bytes, "
        "the floor without steps %s bytes.\n",
        Grouped(toolAlone.peakBytes).c_str(), Grouped(floorAlone.peakBytes).c_str());
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("Peak of this driver itself: %s bytes.\n",
                Grouped(static_cast<int64_t>(self.ru_maxrss) * 1024).c_str());
    std::printf("%s\n", allMet ? "All targets met." : "A target was missed.");
    return allMet ? 0 : 1;
}
