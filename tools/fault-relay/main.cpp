// fault-relay: passes bytes between two local lines (stdio: or pty:COMMAND) and damages them on
// the way, deterministically by seed: dropped, flipped, duplicated and delayed bytes, a cut line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm.h"

namespace {

struct Faults {
    double drop = 0, flip = 0, dup = 0, delay = 0;   // chance per byte
    int delay_ms = 300;
    long skip = 0;                                   // bytes per direction passed untouched first
    long cut_after = -1;                             // total bytes after which the line is cut
};

// One direction of the relay, with its own random sequence so that damage does not depend on
// how the bytes happen to be chunked.
struct Direction {
    Direction(CommDevice *a, CommDevice *b, unsigned seed) : from(a), to(b), random(seed) {}
    CommDevice *from, *to;
    std::mt19937 random;
    std::vector<uint8_t> incoming, pending;   // read but not yet judged; judged, not yet written
    size_t taken = 0;
    long passed = 0;
    long dropped = 0, flipped = 0, duplicated = 0, delayed = 0;
    std::chrono::steady_clock::time_point hold_until{};

    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(random) < p; }

    // Moves what is there; false once the source is lost.
    bool step(const Faults &f, bool &moved)
    {
        if (incoming.empty()) {
            uint8_t buffer[4096];
            int n = from->read(buffer);
            if (n < 0)
                return false;
            incoming.assign(buffer, buffer + n);
            taken = 0;
        }
        while (taken < incoming.size() && std::chrono::steady_clock::now() >= hold_until) {
            uint8_t b = incoming[taken++];
            if (passed++ < f.skip) {
                pending.push_back(b);
                continue;
            }
            if (chance(f.drop)) {
                ++dropped;
                continue;
            }
            if (chance(f.flip)) {
                ++flipped;
                b ^= uint8_t(1u << std::uniform_int_distribution<int>(0, 7)(random));
            }
            pending.push_back(b);
            if (chance(f.dup)) {
                ++duplicated;
                pending.push_back(b);
            }
            if (chance(f.delay)) {     // the line stalls here for a while
                ++delayed;
                hold_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.delay_ms);
            }
        }
        if (taken == incoming.size())
            incoming.clear();
        if (!pending.empty()) {
            int w = to->write(pending);
            if (w < 0)
                return false;
            pending.erase(pending.begin(), pending.begin() + w);
            moved = moved || w > 0;
        }
        return true;
    }
};

bool local_spec(const std::string &spec) { return spec == "stdio:" || spec.starts_with("pty:"); }

int usage()
{
    std::fprintf(stderr,
                 "usage: fault-relay [--seed N] [--drop P] [--flip P] [--dup P] [--delay P] [--delay-ms MS]\n"
                 "                   [--skip BYTES] [--cut-after BYTES] LINE_A LINE_B\n"
                 "LINE is stdio: or pty:COMMAND; P is a chance per byte (0..1).\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    Faults f;
    unsigned seed = 1;
    std::vector<std::string> lines;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a.starts_with("--") && !(v = value()))
            return usage();
        if (a == "--seed") seed = unsigned(std::strtoul(v, nullptr, 10));
        else if (a == "--drop") f.drop = std::atof(v);
        else if (a == "--flip") f.flip = std::atof(v);
        else if (a == "--dup") f.dup = std::atof(v);
        else if (a == "--delay") f.delay = std::atof(v);
        else if (a == "--delay-ms") f.delay_ms = std::atoi(v);
        else if (a == "--skip") f.skip = std::atol(v);
        else if (a == "--cut-after") f.cut_after = std::atol(v);
        else if (a.starts_with("--")) return usage();
        else lines.push_back(a);
    }
    if (lines.size() != 2 || !local_spec(lines[0]) || !local_spec(lines[1]))
        return usage();

    int error = 0;
    auto a = open_comm_device(lines[0], error);
    auto b = a ? open_comm_device(lines[1], error) : nullptr;
    if (!a || !b) {
        std::fprintf(stderr, "fault-relay: cannot open line (%d)\n", error);
        return 1;
    }
    Direction ab(a.get(), b.get(), seed);
    Direction ba(b.get(), a.get(), seed * 2654435761u + 1);
    for (;;) {
        bool moved = false;
        if (!ab.step(f, moved) || !ba.step(f, moved) || !a->carrier() || !b->carrier())
            break;
        if (f.cut_after >= 0 && ab.passed + ba.passed >= f.cut_after)
            break;
        if (!moved)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Whatever was read still reaches the other side before the line goes down.
    if (!ab.pending.empty())
        b->write(ab.pending);
    if (!ba.pending.empty())
        a->write(ba.pending);
    for (const Direction *d : {&ab, &ba})
        std::fprintf(stderr, "fault-relay %s: %ld bytes, %ld dropped, %ld flipped, %ld duplicated, %ld delays\n",
                     d == &ab ? "A>B" : "B>A", d->passed, d->dropped, d->flipped, d->duplicated, d->delayed);
    return 0;
}
