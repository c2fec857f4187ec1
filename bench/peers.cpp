// The player beside the engines its users would pick instead, in one run on this machine
// and in the same 1024 x 768 window of this benchmark's X server (Mesa's software rasteriser):
//   - 1,000 and 5,000 lit, textured, turning cubes, and 1,000 under eight coloured point
//     lights, ms a frame, against Irrlicht 1.8;
//   - 2,000 moving 48 x 48 sprites (panels) and 2,000 characters of text a frame, ms a
//     frame, against LÖVE 11;
//   - many text panels whose text is set every frame (25 of 80 characters, the lines of the
//     page in turn; 40 of 60 characters, each with a counter), ms a frame, against LÖVE 11,
//     once in a pixel font of this file's glyphs (LÖVE: an image font) and once in DejaVu Sans
//     Mono 16 px (LÖVE: the TrueType file through newFont; the player: the font file
//     scripts/make_font makes of it);
//   - 2,000 alpha-blended textured quads in 3D, each its own polymesh with a transparent
//     material (Irrlicht: one scene node each), the camera swinging so that both sides sort
//     them every frame, ms a frame, against Irrlicht 1.8;
//   - launch to the first frame (s) and the resident memory after 3 s idle (MiB), against
//     LÖVE and against Irrlicht, and the player's memory with no audio device beside Irrlicht;
//   - 20,000 alpha-blended 2D particles of one emitter, ms a frame, against LÖVE's particle
//     system;
//   - the own level file load of a 1,000,000-triangle mesh against the OBJ import of it;
//   - that mesh's OBJ import, its save as the own level file and the load of that file, each
//     against Irrlicht's OBJ load of the same file;
//   - one static 1,000,000-triangle mesh, an OBJ file of 8 groups, lit, the camera orbiting
//     it, ms a frame, against the mesh Irrlicht's OBJ loader makes of the same file (8 buffers
//     of 16-bit indices), with and without its static-buffer hint;
//   - one polymesh of a 128 x 128 grid whose 96,774 corners a script writes every frame (a
//     travelling wave, one setVertex a corner), ms a frame, against LÖVE's mesh written with
//     one setVertices a frame and with one setVertex a vertex, its JIT off.
// The player runs bench/peers/player.lua, the peers the small programs beside it in
// bench/peers/; each run is a process of its own, unthrottled, on the same pictures, counts
// and framing. The sides take turns, five pairs a row; a row gives each side's median and
// the median of the pairs' ratios. Each side saves one frame, and a row whose pictures
// differ by more than 20% in their share of non-background pixels is void, as is a row
// whose peer is not installed (scripts/bench.sh installs them). QZ_PEERS_ROWS, a comma list of
// row keys (cubes1000, cubes5000, cubeslights, sprites, text, particles, text25, text40, ttf25, ttf40,
// quads, idle, level, meshfiles, bigmesh, grid), runs only those rows. QZ_PEERS_THREADS=n runs every side with Mesa's
// rasteriser at n threads (LP_NUM_THREADS) on the cores 0 to n - 1 only, and names the rows so.
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/FontFiles.h"
#include "BenchSupport.h"
#include "ObjGrid.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "core/Path.h"
#include "kinds/LevelRelease.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "render/images/Bmp.h"
#include "render/images/ImageData.h"
#include "render/images/Tga.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

#ifndef QZ_PEERS_IRRLICHT
#define QZ_PEERS_IRRLICHT ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int pairs = 5;
constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;
// Every side clears to 0.25, 0.3, 0.35.
constexpr int background[3] = {64, 77, 89};
constexpr double idleSeconds = 3.0;

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---- The pictures, font and text every side reads from the scratch folder.

bool saveImage(const std::string& file, int width, int height, int bytesPerPixel, std::vector<unsigned char>& pixels) {
    ImageData image;
    image.pixels = pixels.data();
    image.width = width;
    image.height = height;
    image.bytesPerPixel = uint32_t(bytesPerPixel);
    image.bitsPerPixel = uint32_t(8 * bytesPerPixel);
    image.dataSize = uint32_t(pixels.size());
    image.loaded = true;
    return file.ends_with(".tga") ? tgaLoader.save(Path(file), image) : bmpLoader.save(Path(file), image);
}

// A chequer of orange and cream cells.
bool writeChequer(const std::string& file, int side, int cell) {
    std::vector<unsigned char> pixels(size_t(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char* p = &pixels[(size_t(y) * side + x) * 3];
            const bool orange = (x / cell + y / cell) % 2;
            p[0] = orange ? 230 : 240;
            p[1] = orange ? 150 : 240;
            p[2] = orange ? 40 : 230;
        }
    return saveImage(file, side, side, 3, pixels);
}

// The glyphs: three by five font pixels (rows top first; 4 = left, 2 = middle, 1 = right),
// each font pixel 2 x 2, in a cell of 8 x 12 that is also the advance and the line height.
const std::map<char, const char*> glyphRows = {
    {'A', "25755"}, {'B', "65656"}, {'C', "34443"}, {'D', "65556"}, {'E', "74647"}, {'F', "74644"}, {'G', "34553"},
    {'H', "55755"}, {'I', "72227"}, {'J', "11152"}, {'K', "55655"}, {'L', "44447"}, {'M', "57755"}, {'N', "65555"},
    {'O', "25552"}, {'P', "65644"}, {'Q', "25563"}, {'R', "65655"}, {'S', "34216"}, {'T', "72222"}, {'U', "55557"},
    {'V', "55552"}, {'W', "55775"}, {'X', "55255"}, {'Y', "55222"}, {'Z', "71247"}, {'0', "75557"}, {'1', "26227"},
    {'2', "61247"}, {'3', "61216"}, {'4', "55711"}, {'5', "74616"}, {'6', "34757"}, {'7', "71222"}, {'8', "75757"},
    {'9', "75716"}, {'.', "00002"}, {':', "02020"}, {'!', "22202"}, {'-', "00700"}, {' ', "00000"},
};
constexpr int glyphWidth = 8;
constexpr int glyphHeight = 12;

bool glyphPixel(char c, int x, int y) {
    const auto found = glyphRows.find(c);
    if (found == glyphRows.end() || x >= 6 || y >= 10) return false;
    const int bits = found->second[y / 2] - '0';
    return (bits >> (2 - x / 2)) & 1;
}

// The player's font file and, for LÖVE, the same glyphs as an image font: one row of
// glyphs, each followed by a magenta column, in the order of glyphs.txt.
bool writeFonts() {
    fonttest::FontFileBuilder font(256, 256);
    for (int c = 0; c < fontGlyphCount; ++c) {
        FontGlyph& g = font.glyphs[size_t(c)];
        g.advanceX = glyphWidth;
        g.offsetY = glyphHeight;  // the glyph's top on the line's top
        g.width = glyphWidth;
        g.height = glyphHeight;
        const int x0 = (c % 8) * 32, y0 = (c / 8) * 16;
        for (int y = 0; y < glyphHeight; ++y)
            for (int x = 0; x < glyphWidth; ++x)
                if (glyphPixel(char(c), x, y)) font.bitmap[size_t(y0 + y) * 256 + size_t(x0 + x)] = 255;
    }
    font.write("font.qzf");

    std::string glyphs;
    for (const auto& [c, rows] : glyphRows) glyphs.push_back(c);
    const int width = 1 + int(glyphs.size()) * (glyphWidth + 1);
    std::vector<unsigned char> pixels(size_t(width) * glyphHeight * 4, 0);
    for (int y = 0; y < glyphHeight; ++y) {
        unsigned char* row = &pixels[size_t(glyphHeight - 1 - y) * width * 4];  // rows bottom first
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + size_t(x) * 4;
            const int g = (x - 1) / (glyphWidth + 1), inCell = (x - 1) % (glyphWidth + 1);
            if (x == 0 || inCell == glyphWidth) {
                p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
            } else if (glyphPixel(glyphs[size_t(g)], inCell, y)) {
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    }
    return std::ofstream("glyphs.txt", std::ios::binary) << glyphs && saveImage("font.tga", width, glyphHeight, 4, pixels);
}

// 25 lines of 80 characters: words of letters and digits between spaces.
bool writeText() {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:!-";
    uint32_t state = 12345;
    const auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    std::string text;
    for (int line = 0; line < 25; ++line) {
        int left = 0;
        for (int i = 0; i < 80; ++i) {
            if (left == 0) {
                left = 2 + int(next(7));
                if (i > 0) {
                    text.push_back(' ');
                    continue;
                }
            }
            text.push_back(letters[next(uint32_t(letters.size()))]);
            --left;
        }
        if (line < 24) text.push_back('\n');
    }
    return bool(std::ofstream("text.txt", std::ios::binary) << text);
}

// ---- Runs of a side.

// One process in the scratch folder. Its standard output is read for the marker lines
// ("PEERS <word>"); its other output goes to a log file of its own.
class Run {
public:
    Run(const std::vector<std::string>& argv, const std::string& logFile) : log(logFile) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "no pipe";
            return;
        }
        started = Clock::now();
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            const int err = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (err >= 0) dup2(err, 2);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        if (pid < 0) error = "no process";
    }
    ~Run() {
        end(0);
        if (out >= 0) close(out);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The time the line "PEERS <word>" came, or none when the process ended or `limit`
    // seconds passed first; `error` then says which. With `value`, the line is "PEERS <word>
    // <value>" and `value` gets the rest.
    std::optional<Clock::time_point> waitFor(const std::string& word, double limit, std::string* value = nullptr) {
        if (!error.empty()) return std::nullopt;
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
        for (;;) {
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                if (!value && line == "PEERS " + word) return lineTime;
                if (value && line.starts_with("PEERS " + word + " ")) {
                    *value = line.substr(word.size() + 7);
                    return lineTime;
                }
                if (!line.starts_with("PEERS ")) std::ofstream(log, std::ios::app) << line << '\n';
            }
            const auto now = Clock::now();
            if (now >= deadline) {
                error = "no \"" + word + "\" within " + bench::number(limit, 0, "s");
                return std::nullopt;
            }
            pollfd p{out, POLLIN, 0};
            const int wait = int(std::min(100.0, seconds(now, deadline) * 1000) + 1);
            if (poll(&p, 1, wait) > 0) {
                char buffer[4096];
                const ssize_t n = read(out, buffer, sizeof buffer);
                lineTime = Clock::now();
                if (n > 0) {
                    pending.append(buffer, size_t(n));
                    continue;
                }
                error = "ended before \"" + word + "\"" + exitText() + lastLogLine();
                return std::nullopt;
            }
        }
    }

    // Resident set in KiB, 0 when unknown.
    long residentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
        return 0;
    }

    // Waits `grace` seconds for the process to end by itself, then asks it to stop
    // (SIGTERM) and at last kills it.
    void end(double grace) {
        if (pid <= 0 || reaped) return;
        if (reapWithin(grace)) return;
        kill(pid, SIGTERM);
        if (reapWithin(5)) return;
        kill(pid, SIGKILL);
        reapWithin(60);
    }

    Clock::time_point started;
    std::string error;

private:
    bool reapWithin(double limit) {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
        do {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || done < 0) {
                reaped = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < deadline);
        return false;
    }

    std::string exitText() {
        reapWithin(5);
        if (!reaped) return "";
        if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        if (WIFSIGNALED(status)) return " (signal " + std::to_string(WTERMSIG(status)) + ")";
        return "";
    }

    // The log's last line, as part of a reason in a table field.
    std::string lastLogLine() const {
        std::ifstream file(log);
        std::string line, last;
        while (std::getline(file, line))
            if (!line.empty()) last = line;
        for (char& c : last)
            if (c == ';') c = ',';
        return last.empty() ? "" : ": " + last.substr(0, 120);
    }

    std::string log;
    pid_t pid = -1;
    int out = -1;
    int status = 0;
    bool reaped = false;
    std::string pending;
    Clock::time_point lineTime;
};

struct Side {
    std::string label;              // in the table
    std::string tag;                // in file names
    std::vector<std::string> argv;  // empty when the side is missing
    std::string shotType;           // "bmp" or "tga"
    std::string missing;            // why the side cannot run
};

void writeSettings(const std::map<std::string, std::string>& settings) {
    std::ofstream file("peers.cfg");
    for (const auto& [key, value] : settings) file << key << ' ' << value << '\n';
}

// Share of the pixels (R, G, B first in each, or B, G, R) that differ from the background
// in some channel by more than rounding.
double shareOff(const unsigned char* pixels, int bytesPerPixel, bool bgr) {
    long off = 0;
    const long count = long(windowWidth) * windowHeight;
    for (long i = 0; i < count; ++i) {
        const unsigned char* p = pixels + size_t(i) * size_t(bytesPerPixel);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - background[bgr ? 2 - c : c]) > 16) {
                ++off;
                break;
            }
    }
    return double(off) / double(count);
}

// The share of a saved frame; negative when the file is not a 1024 x 768 picture. LÖVE's
// TGA files fill a colour map field that the engine's reader refuses, so their uncompressed
// pixels are counted here directly.
double nonBackgroundShare(const std::string& file) {
    if (file.ends_with(".tga")) {
        std::ifstream in(file, std::ios::binary);
        unsigned char header[18] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        const int width = header[12] | header[13] << 8, height = header[14] | header[15] << 8;
        const int bytesPerPixel = header[16] / 8;
        if (!in || header[2] != 2 || width != windowWidth || height != windowHeight || bytesPerPixel < 3) return -1;
        in.ignore(header[0]);
        std::vector<unsigned char> pixels(size_t(width) * height * size_t(bytesPerPixel));
        in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
        return in ? shareOff(pixels.data(), bytesPerPixel, true) : -1;
    }
    ImageData image = bmpLoader.loadFile(Path(file));
    double share = -1;
    if (image.pixels && image.width == windowWidth && image.height == windowHeight && image.bytesPerPixel >= 3)
        share = shareOff(image.pixels, int(image.bytesPerPixel), false);
    image.releasePixels();
    return share;
}

// Empty when both pictures hold about the same share of drawn pixels, else the reason.
std::string pictureMismatch(const std::string& playerShot, const std::string& peerShot, const std::string& peer) {
    const double a = nonBackgroundShare(playerShot), b = nonBackgroundShare(peerShot);
    std::printf("  pictures: %s %.3f, %s %.3f of the pixels drawn\n", playerShot.c_str(), a, peerShot.c_str(), b);
    if (a < 0) return "the player's frame did not read back";
    if (b < 0) return peer + "'s frame did not read back";
    if (std::abs(a - b) > 0.2 * std::max(a, b))
        return "pictures differ: " + bench::number(100 * a, 1) + "% of the player's pixels drawn against " +
               bench::number(100 * b, 1) + "% of " + peer + "'s";
    return "";
}

struct FrameWork {
    std::string row;   // the table's name of the row
    std::string mode;  // for peers.cfg
    int count;
    int warmup;
    int frames;
    double target = 1.0;  // the ratio the row must not pass; 0 for none
};

// The rows' names end with this: empty, or the thread count and cores of QZ_PEERS_THREADS.
std::string rowSuffix;

// ms a frame of one run, or a negative value with the reason in `error`.
double frameRun(const Side& side, const FrameWork& work, const std::string& shot, std::string& error) {
    writeSettings({{"mode", work.mode},
                   {"count", std::to_string(work.count)},
                   {"warmup", std::to_string(work.warmup)},
                   {"frames", std::to_string(work.frames)},
                   {"shot", shot}});
    Run run(side.argv, shot + ".log");
    const auto warm = run.waitFor("warm", 300);
    const auto done = warm ? run.waitFor("done", 300) : std::nullopt;
    const auto saved = done ? run.waitFor("shot", 60) : std::nullopt;
    run.end(10);
    if (!saved) {
        error = side.label + " run " + shot + ": " + run.error;
        return -1;
    }
    return seconds(*warm, *done) * 1000 / work.frames;
}

// One row of frame times: the player and the peer in turns, `pairs` pairs.
void frameRow(const Side& player, const Side& peer, FrameWork work) {
    const std::string target = work.target > 0 ? "at most " + bench::number(work.target, 2) : "none";
    work.row += rowSuffix;
    if (!peer.missing.empty()) {
        bench::printVoid(work.row, "-", peer.label, target, peer.missing);
        return;
    }
    std::printf("%s: %d frames after %d, %d pairs, load average %s\n", work.row.c_str(), work.frames, work.warmup,
                pairs, loadAverage().c_str());
    std::vector<double> ours, theirs, ratios;
    std::string firstShots[2];
    for (int p = 0; p < pairs; ++p) {
        double ms[2] = {0, 0};
        // Each pair starts with the other side than the last.
        for (int k = 0; k < 2; ++k) {
            const int which = (p + k) % 2;  // 0 the player, 1 the peer
            const Side& side = which == 0 ? player : peer;
            const std::string shot =
                work.mode + std::to_string(work.count) + "-" + side.tag + "-" + std::to_string(p) + "." + side.shotType;
            std::string error;
            ms[which] = frameRun(side, work, shot, error);
            if (ms[which] < 0) {
                std::printf("  %s\n", error.c_str());
                bench::printVoid(work.row, "-", peer.label, target, error);
                return;
            }
            std::printf("  pair %d %-12s %8.2f ms a frame\n", p, side.label.c_str(), ms[which]);
            if (p == 0) firstShots[which] = shot;
        }
        ours.push_back(ms[0]);
        theirs.push_back(ms[1]);
        ratios.push_back(ms[0] / ms[1]);
    }
    const double ratio = median(ratios);
    const std::string figure = bench::number(median(ours), 1, "ms");
    const std::string reference = peer.label + " " + bench::number(median(theirs), 1, "ms");
    std::printf("  medians: player %s, %s, ratio %.2f; load average %s\n", figure.c_str(), reference.c_str(), ratio,
                loadAverage().c_str());
    const std::string mismatch = pictureMismatch(firstShots[0], firstShots[1], peer.label);
    if (!mismatch.empty())
        bench::printVoid(work.row, figure, reference, target, mismatch);
    else
        bench::printResult(work.row, figure, reference, ratio,
                           work.target > 0 ? bench::atMost(ratio, work.target) : bench::Target{"none", true});
}

struct IdleFigures {
    double launch = -1;  // s from the start to the first frame shown
    double mib = -1;     // resident set idleSeconds after the first frame
    std::string shot;
    std::string error;
};

IdleFigures idleRun(const Side& side, const std::string& shot) {
    writeSettings({{"mode", "idle"}, {"shot", shot}});
    IdleFigures figures;
    Run run(side.argv, shot + ".log");
    const auto first = run.waitFor("first", 120);
    const auto saved = first ? run.waitFor("shot", 60) : std::nullopt;
    if (saved) {
        std::this_thread::sleep_until(*first + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idleSeconds)));
        const long kib = run.residentKiB();
        if (kib > 0) {
            figures.launch = seconds(run.started, *first);
            figures.mib = double(kib) / 1024;
            figures.shot = shot;
        } else {
            run.error = "no resident set size";
        }
    }
    run.end(0);
    if (figures.mib < 0) figures.error = side.label + " run " + shot + ": " + run.error;
    return figures;
}

// Launch to the first frame and the memory after idling, of the player, LÖVE and Irrlicht
// in turns: one row for each figure against each peer. `silent`, the player started with no
// audio device, takes its turns too; its memory beside the last peer is one more row without
// a target: that peer opens no audio, and the player opens its audio device at the start-up
// (its mixing context waits for the first sound).
void idleRows(const Side& player, const Side& silent, const std::vector<const Side*>& peers) {
    const std::string launchRow = "launch to first frame" + rowSuffix;
    const std::string memoryRow = "memory after 3 s idle (resident)" + rowSuffix;
    std::vector<const Side*> sides{&player, &silent};
    for (const Side* peer : peers)
        if (peer->missing.empty()) sides.push_back(peer);
    std::printf("launch and idle memory: %d rounds, load average %s\n", pairs, loadAverage().c_str());
    std::map<const Side*, std::vector<IdleFigures>> figures;
    std::string failure;
    for (int round = 0; round < pairs && failure.empty(); ++round)
        for (size_t k = 0; k < sides.size() && failure.empty(); ++k) {
            const Side* side = sides[(round + k) % sides.size()];
            const std::string shot = "idle-" + side->tag + "-" + std::to_string(round) + "." + side->shotType;
            IdleFigures f = idleRun(*side, shot);
            if (f.mib < 0) {
                failure = f.error;
                std::printf("  %s\n", failure.c_str());
                break;
            }
            std::printf("  round %d %-12s launch %.3f s, %.1f MiB\n", round, side->label.c_str(), f.launch, f.mib);
            figures[side].push_back(f);
        }

    for (const Side* peer : peers) {
        const std::string launchTarget = "at most 1.00";
        const std::string memoryTarget = launchTarget;
        const std::string suffix = peer == peers.front() ? "" : " beside " + peer->label;
        std::string reason = peer->missing.empty() ? failure : peer->missing;
        if (!reason.empty()) {
            bench::printVoid(launchRow + suffix, "-", peer->label, launchTarget, reason);
            bench::printVoid(memoryRow + suffix, "-", peer->label, memoryTarget, reason);
            continue;
        }
        std::vector<double> ourLaunch, theirLaunch, launchRatios, ourMemory, theirMemory, memoryRatios;
        for (int round = 0; round < pairs; ++round) {
            const IdleFigures& a = figures[&player][size_t(round)];
            const IdleFigures& b = figures[peer][size_t(round)];
            ourLaunch.push_back(a.launch);
            theirLaunch.push_back(b.launch);
            launchRatios.push_back(a.launch / b.launch);
            ourMemory.push_back(a.mib);
            theirMemory.push_back(b.mib);
            memoryRatios.push_back(a.mib / b.mib);
        }
        reason = pictureMismatch(figures[&player][0].shot, figures[peer][0].shot, peer->label);
        const std::string launchFigure = bench::number(median(ourLaunch), 2, "s");
        const std::string launchReference = peer->label + " " + bench::number(median(theirLaunch), 2, "s");
        const std::string memoryFigure = bench::number(median(ourMemory), 1, "MiB");
        const std::string memoryReference = peer->label + " " + bench::number(median(theirMemory), 1, "MiB");
        const double launchRatio = median(launchRatios), memoryRatio = median(memoryRatios);
        if (!reason.empty()) {
            bench::printVoid(launchRow + suffix, launchFigure, launchReference, launchTarget, reason);
            bench::printVoid(memoryRow + suffix, memoryFigure, memoryReference, memoryTarget, reason);
        } else {
            bench::printResult(launchRow + suffix, launchFigure, launchReference, launchRatio, bench::atMost(launchRatio, 1.0));
            bench::printResult(memoryRow + suffix, memoryFigure, memoryReference, memoryRatio, bench::atMost(memoryRatio, 1.0));
        }
    }
    const Side* last = peers.back();
    if (failure.empty() && last->missing.empty()) {
        std::vector<double> silentMemory, theirMemory, ratios;
        for (int round = 0; round < pairs; ++round) {
            silentMemory.push_back(figures[&silent][size_t(round)].mib);
            theirMemory.push_back(figures[last][size_t(round)].mib);
            ratios.push_back(silentMemory.back() / theirMemory.back());
        }
        bench::printResult(memoryRow + ", the player without an audio device, beside " + last->label,
                           bench::number(median(silentMemory), 1, "MiB"),
                           last->label + " " + bench::number(median(theirMemory), 1, "MiB"), median(ratios),
                           {"none", true});
    }
    std::printf("  load average %s\n", loadAverage().c_str());
}

// ---- The own level file against the OBJ import of the same mesh, in this process.

constexpr int gridColumns = 1000;
constexpr int gridRows = 500;
constexpr int gridVertices = 3 * 2 * gridColumns * gridRows;

// Seconds to load the file into a fresh Level, or a negative value when the load failed or
// lost vertices. `sum` gets the sum of the vertex positions, which tells the two files' meshes
// apart. With `saveTime`, the loaded Level is then saved as grid.qzl and `saveTime` gets the
// seconds of the save, negative when it failed or did not run.
double timedLoad(const char* file, double& sum, double* saveTime = nullptr) {
    auto* level = new Level;
    levels.push_back(level);
    currentLevel = level;
    const auto start = Clock::now();
    const bool loaded = loadLevel(*level, Path(file));
    double time = seconds(start, Clock::now());
    const PolyMesh* grid = level->polyMeshMap.find("grid");
    if (!loaded || !grid || grid->vertexCount != gridVertices || grid->vertices.size() != size_t(gridVertices)) time = -1;
    sum = 0;
    if (time >= 0)
        for (const Vertex& v : grid->vertices) sum += double(v.pos.x) + double(v.pos.y) + double(v.pos.z);
    if (saveTime) {
        *saveTime = -1;
        const auto saveStart = Clock::now();
        if (time >= 0 && saveLevel(*level, Path("grid.qzl"), false)) *saveTime = seconds(saveStart, Clock::now());
    }
    levels.clear();
    currentLevel = nullptr;
    releaseLevel(*level);
    delete level;
    return time;
}

void levelRow() {
    const std::string row = "1M-triangle mesh: own level file load against OBJ import" + rowSuffix;
    const std::string target = "at most 0.50";
    std::printf("%s: %d pairs, load average %s\n", row.c_str(), pairs, loadAverage().c_str());
    double importedSum = 0, saveTime = -1;
    if (!bench::writeObjGrid("grid.obj", gridColumns, gridRows) || timedLoad("grid.obj", importedSum, &saveTime) < 0 ||
        saveTime < 0) {
        bench::printVoid(row, "-", "OBJ import", target, "the grid did not import and save");
        return;
    }
    std::vector<double> ours, theirs, ratios;
    for (int p = 0; p < pairs; ++p) {
        const bool levelFirst = p % 2 == 0;
        double level = 0, obj = 0, levelSum = 0, objSum = 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == levelFirst)
                level = timedLoad("grid.qzl", levelSum);
            else
                obj = timedLoad("grid.obj", objSum);
        }
        if (level < 0 || obj < 0 || levelSum != objSum) {
            bench::printVoid(row, "-", "OBJ import", target,
                             level < 0 ? "the level file lost the mesh"
                             : obj < 0 ? "the import lost the mesh"
                                       : "the level file holds another mesh than the import");
            return;
        }
        std::printf("  pair %d level file %.3f s, OBJ import %.3f s\n", p, level, obj);
        ours.push_back(level);
        theirs.push_back(obj);
        ratios.push_back(level / obj);
    }
    const double ratio = median(ratios);
    bench::printResult(row, bench::number(median(ours), 2, "s"), "OBJ import " + bench::number(median(theirs), 2, "s"),
                       ratio, bench::atMost(ratio, 0.5));
}

// Seconds of the peer's OBJ load of grid.obj, timed by the peer in a process of its own, or a
// negative value with the reason in `error`.
double peerObjLoad(const Side& peer, const std::string& log, std::string& error) {
    writeSettings({{"mode", "objload"}});
    Run run(peer.argv, log);
    std::string value;
    const auto loaded = run.waitFor("loaded", 300, &value);
    run.end(30);
    const double time = loaded ? std::atof(value.c_str()) : -1;
    if (!loaded)
        error = peer.label + " OBJ load: " + run.error;
    else if (!(time > 0))
        error = peer.label + " OBJ load: no time in \"" + value + "\"";
    return time > 0 ? time : -1;
}

// The player's OBJ import of the grid, the save of that Level as the own level file and the
// load of the saved file, each timed in this process, against the 3D peer's OBJ load of the
// same grid.obj: one row for each, the sides in turns, `pairs` pairs.
void meshFileRows(const Side& peer) {
    const std::string against = " against " + peer.label + " OBJ load";
    const std::string rows[3] = {"1M-triangle mesh: OBJ import" + against + rowSuffix,
                                 "1M-triangle mesh: own level file save" + against + rowSuffix,
                                 "1M-triangle mesh: own level file load" + against + rowSuffix};
    const std::string target = "at most 1.00";
    const auto voidRows = [&](const std::string& reason) {
        for (const std::string& row : rows) bench::printVoid(row, "-", peer.label, target, reason);
    };
    if (!peer.missing.empty()) return voidRows(peer.missing);
    if (!bench::writeObjGrid("grid.obj", gridColumns, gridRows)) return voidRows("grid.obj not written");
    std::printf("1M-triangle mesh files against %s OBJ load: %d pairs, load average %s\n", peer.label.c_str(), pairs,
                loadAverage().c_str());
    std::vector<double> ours[3], theirs, ratios[3];
    for (int p = 0; p < pairs; ++p) {
        double player[3] = {-1, -1, -1}, objSum = 0, levelSum = 0, peerTime = -1;
        std::string error;
        for (int k = 0; k < 2; ++k) {
            if ((p + k) % 2 == 0) {
                player[0] = timedLoad("grid.obj", objSum, &player[1]);
                if (player[1] >= 0) player[2] = timedLoad("grid.qzl", levelSum);
            } else {
                peerTime = peerObjLoad(peer, "objload-" + peer.tag + "-" + std::to_string(p) + ".log", error);
            }
        }
        if (player[0] < 0) error = "the import lost the mesh";
        else if (player[1] < 0) error = "the level file was not saved";
        else if (player[2] < 0) error = "the level file lost the mesh";
        else if (levelSum != objSum) error = "the level file holds another mesh than the import";
        if (!error.empty()) {
            std::printf("  %s\n", error.c_str());
            return voidRows(error);
        }
        std::printf("  pair %d import %.3f s, save %.3f s, load %.3f s, %s OBJ load %.3f s\n", p, player[0], player[1],
                    player[2], peer.label.c_str(), peerTime);
        theirs.push_back(peerTime);
        for (int r = 0; r < 3; ++r) {
            ours[r].push_back(player[r]);
            ratios[r].push_back(player[r] / peerTime);
        }
    }
    const std::string reference = peer.label + " " + bench::number(median(theirs), 2, "s");
    for (int r = 0; r < 3; ++r) {
        const double ratio = median(ratios[r]);
        bench::printResult(rows[r], bench::number(median(ours[r]), 2, "s"), reference, ratio, bench::atMost(ratio, 1.0));
    }
    std::printf("  load average %s\n", loadAverage().c_str());
}

// The TrueType file of the text rows in DejaVu Sans Mono (Debian's fonts-dejavu-core).
constexpr const char* dejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The text rows in DejaVu Sans Mono 16 px: LÖVE loads DejaVuSansMono.ttf with newFont, the
// player reads ttf16.qzf, which scripts/make_font makes of the same file here.
void trueTypeTextRows(const Side& player, const Side& love, bool lines, bool counters) {
    const FrameWork rows[2] = {
        {"25 text panels of 80 characters in DejaVu Sans Mono 16 px, text set every frame", "ttflines", 25, 10, 60, 0.9},
        {"40 text panels of 60 characters with a counter in DejaVu Sans Mono 16 px, set every frame", "ttfcounters", 40,
         10, 60, 0.9}};
    const bool wanted[2] = {lines, counters};
    std::string reason;
    std::error_code error;
    const std::string makeFont = std::string(QZ_SOURCE_DIR) + "/scripts/make_font";
    if (!std::filesystem::copy_file(dejaVuSansMono, "DejaVuSansMono.ttf",
                                    std::filesystem::copy_options::overwrite_existing, error))
        reason = std::string(dejaVuSansMono) + " not found (package fonts-dejavu-core)";
    else if (std::system(("'" + makeFont + "' DejaVuSansMono.ttf 16 ttf16.qzf").c_str()) != 0)
        reason = "scripts/make_font did not make ttf16.qzf (it needs python3-pil)";
    for (int r = 0; r < 2; ++r) {
        if (!wanted[r]) continue;
        if (reason.empty())
            frameRow(player, love, rows[r]);
        else
            bench::printVoid(rows[r].row + rowSuffix, "-", love.label, "at most 0.90", reason);
    }
}

// Whether QZ_PEERS_ROWS is unset or lists the row's key.
bool rowWanted(const std::string& key) {
    const char* rows = std::getenv("QZ_PEERS_ROWS");
    if (!rows || !*rows) return true;
    return ("," + std::string(rows) + ",").find("," + key + ",") != std::string::npos;
}

// The first program of that name on the PATH, or "".
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// This process and the sides it starts run on the cores 0 to n - 1 only.
bool pinToFirstCores(int n) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (int c = 0; c < n; ++c) CPU_SET(c, &cores);
    return sched_setaffinity(0, sizeof cores, &cores) == 0;
}

}  // namespace

int main() {
    ScratchFolder scratch("peers");
    engineSettings = new EngineSettings();
    const std::string player = QZ_PLAYER_PATH;
    if (access(player.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "peers benchmark: no player at %s\n", player.c_str());
        return 1;
    }
    if (!writeChequer("texture.bmp", 128, 16) || !writeChequer("sprite.bmp", 48, 8) || !writeFonts() ||
        !writeText()) {
        std::fprintf(stderr, "peers benchmark: could not write the pictures\n");
        return 1;
    }
    {
        std::vector<unsigned char> white(16 * 16 * 3, 255);
        if (!saveImage("white.bmp", 16, 16, 3, white)) return 1;
    }
    // Every side: no dialogs, sound into nothing, and the caches and save folders that Mesa
    // and LÖVE keep in the home folder kept in the scratch folder instead.
    setenv("QZ_NO_DIALOGS", "1", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
    if (const char* threads = std::getenv("QZ_PEERS_THREADS"); threads && *threads) {
        const int n = std::atoi(threads);
        if (n < 1 || n > CPU_SETSIZE || !pinToFirstCores(n)) {
            std::fprintf(stderr, "peers benchmark: QZ_PEERS_THREADS=%s: cannot pin to the first cores\n", threads);
            return 1;
        }
        setenv("LP_NUM_THREADS", std::to_string(n).c_str(), 1);
        rowSuffix = " (" + std::to_string(n) + " rasteriser threads, cores 0-" + std::to_string(n - 1) + ")";
    }

    const std::string source = QZ_SOURCE_DIR;
    const Side us{"player", "player", {player, source + "/bench/peers/player.lua"}, "bmp", ""};
    Side irrlicht{"Irrlicht 1.8", "irrlicht", {QZ_PEERS_IRRLICHT}, "bmp", ""};
    if (irrlicht.argv[0].empty() || access(irrlicht.argv[0].c_str(), X_OK) != 0)
        irrlicht.missing = "Irrlicht not installed (libirrlicht-dev): its program was not built";
    Side love{"LOVE 11", "love", {onPath("love"), source + "/bench/peers/love"}, "tga", ""};
    if (love.argv[0].empty()) love.missing = "LOVE not installed (package love)";

    std::printf("peers benchmark: %dx%d window, %d pairs a row, load average %s\n", windowWidth, windowHeight, pairs,
                loadAverage().c_str());
    if (rowWanted("cubes1000"))
        frameRow(us, irrlicht, {"1000 lit textured turning cubes a frame", "cubes", 1000, 10, 40, 0.9});
    if (rowWanted("cubes5000"))
        frameRow(us, irrlicht, {"5000 lit textured turning cubes a frame", "cubes", 5000, 5, 15, 0.9});
    if (rowWanted("cubeslights"))
        frameRow(us, irrlicht,
                 {"1000 lit textured turning cubes under 8 coloured point lights a frame", "cubeslights", 1000, 10, 40,
                  0.9});
    if (rowWanted("sprites"))
        frameRow(us, love, {"2000 moving 48x48 sprites (panels) a frame", "sprites", 2000, 10, 40});
    if (rowWanted("text")) frameRow(us, love, {"2000 characters of text a frame", "text", 1, 10, 60});
    if (rowWanted("particles"))
        frameRow(us, love, {"20000 alpha-blended 2D particles a frame", "particles", 20000, 10, 40});
    if (rowWanted("text25"))
        frameRow(us, love, {"25 text panels of 80 characters, text set every frame", "lines", 25, 10, 60, 0.9});
    if (rowWanted("text40"))
        frameRow(us, love,
                 {"40 text panels of 60 characters with a counter, set every frame", "counters", 40, 10, 60, 0.9});
    if (rowWanted("ttf25") || rowWanted("ttf40")) trueTypeTextRows(us, love, rowWanted("ttf25"), rowWanted("ttf40"));
    if (rowWanted("quads"))
        frameRow(us, irrlicht,
                 {"2000 alpha-blended textured quads in 3D, sorted every frame", "quads", 2000, 10, 40, 0.9});
    // No backend of that name: the audio device does not open and the start goes on.
    const Side silent{"player without audio", "silent",
                      {"/usr/bin/env", "ALSOFT_DRIVERS=none", player, source + "/bench/peers/player.lua"}, "bmp", ""};
    if (rowWanted("idle")) idleRows(us, silent, {&love, &irrlicht});
    if (rowWanted("level")) levelRow();
    if (rowWanted("meshfiles")) meshFileRows(irrlicht);
    if (rowWanted("bigmesh")) {
        // The grid of the level row in 8 groups, loaded by every run: Irrlicht's OBJ loader
        // makes a buffer of 16-bit indices of each.
        const std::string row = "1M-triangle static mesh, OBJ file of 8 groups, orbiting camera";
        if (!bench::writeObjGrid("grid8.obj", gridColumns, gridRows, 8)) {
            bench::printVoid(row + rowSuffix, "-", irrlicht.label, "at most 0.90", "grid8.obj not written");
        } else {
            frameRow(us, irrlicht, {row, "bigmesh", 1, 3, 10, 0.9});
            frameRow(us, irrlicht, {row + " (static hint)", "bigmeshstatic", 1, 3, 10, 0.9});
        }
    }
    if (rowWanted("grid")) {
        // The target is against LÖVE's program that writes as the player's script does, one call
        // a vertex in plain Lua; its usual one call a frame is shown beside it.
        frameRow(us, love, {"128x128 grid mesh, 96774 corners written a frame (LOVE: setVertices)", "grid", 1, 5, 20, 0});
        frameRow(us, love,
                 {"128x128 grid mesh, 96774 corners written a frame (LOVE: setVertex a vertex, no JIT)", "gridvertex", 1,
                  5, 20, 3.0});
    }
    std::printf("peers benchmark: done, load average %s\n", loadAverage().c_str());
    return 0;
}
