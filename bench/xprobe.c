// SPDX-License-Identifier: MIT
// The measuring half of compare_keys.sh: sends keys with XTEST to an editor's window on the X server
// and timestamps the paint that answers them from the server's DAMAGE events, and tells when an
// editor and the X server have gone idle from their processor time (all threads, nanoseconds).
//
//   xprobe settle PID XPID START_NS IDLE_MS TIMEOUT_MS
//       waits until PID has used less than 2 ms of processor in IDLE_MS; prints
//       "LAST_ACTIVE_MS CPU_MS": the time of its last activity from START_NS (CLOCK_REALTIME,
//       as `date +%s%N`), and the processor it had used by then
//   xprobe key WINDOW PID XPID KEY [KEY...]
//       waits for the window to be quiet, presses the keys together (a chord such as Control_L End)
//       and prints "FIRST_MS PAINTED_MS BUSY_MS SPAN_MS": the first damage, the end of the first
//       burst of damage (no more for 16 ms), the processor time of PID and XPID together from the
//       key until both are idle (under 2 ms in 200 ms), and how long that took
//
// Build: cc -O2 -o xprobe xprobe.c -lX11 -lXdamage -lXfixes -lXtst
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int64_t now_ns(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Processor time of a process: the live threads' run time to the nanosecond, or the process's own
// tick count where that is more (a thread that has ended takes its run time with it from the
// threads' list, not from the process's total).
static int64_t cpu_ns(int pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return -1;
    int64_t precise = 0;
    const struct dirent *entry;
    while ((entry = readdir(tasks))) {
        if (entry->d_name[0] == '.')
            continue;
        char file[320];
        snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", pid, entry->d_name);
        FILE *stat = fopen(file, "r");
        long long run = 0;
        if (stat) {
            if (fscanf(stat, "%lld", &run) == 1)
                precise += run;
            fclose(stat);
        }
    }
    closedir(tasks);
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE *stat = fopen(path, "r");
    if (!stat)
        return precise;
    char line[2048];
    int64_t coarse = 0;
    if (fgets(line, sizeof line, stat)) {
        // The command name may hold spaces: count fields from the closing parenthesis.
        const char *p = strrchr(line, ')');
        unsigned long long utime = 0, stime = 0;
        if (p && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
            coarse = (int64_t)(utime + stime) * (1000000000 / sysconf(_SC_CLK_TCK));
    }
    fclose(stat);
    // The ticks lag the precise figure by up to one tick; only more than that is an ended thread.
    const int64_t tick = 1000000000 / sysconf(_SC_CLK_TCK);
    return coarse > precise + 2 * tick ? coarse : precise;
}

static int64_t both_cpu_ns(int pid, int xpid)
{
    return cpu_ns(pid) + (xpid > 0 ? cpu_ns(xpid) : 0);
}

static int settle(int argc, char **argv)
{
    if (argc != 7)
        return 2;
    const int pid = atoi(argv[2]);
    const int xpid = atoi(argv[3]);
    (void)xpid;
    const int64_t start = atoll(argv[4]);
    const int64_t idle = atoll(argv[5]) * 1000000;
    const int64_t deadline = now_ns(CLOCK_REALTIME) + atoll(argv[6]) * 1000000;
    int64_t last = cpu_ns(pid);
    int64_t last_at = now_ns(CLOCK_REALTIME);
    while (last >= 0) {
        usleep(5000);
        const int64_t used = cpu_ns(pid);
        const int64_t at = now_ns(CLOCK_REALTIME);
        if (used < 0)
            break;
        if (used - last >= 2000000) {
            last = used;
            last_at = at;
        } else if (at - last_at >= idle) {
            printf("%lld %lld\n", (long long)((last_at - start) / 1000000), (long long)(last / 1000000));
            return 0;
        }
        if (at > deadline)
            break;
    }
    printf("busy %lld\n", (long long)(last / 1000000));
    return 0;
}

// Damage on the window and every window inside it: a toolkit may draw into a child window.
static void watch(Display *display, Window window)
{
    // A window that takes only input (GTK makes some) has nothing to damage.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    if (attributes.class == InputOutput)
        XDamageCreate(display, window, XDamageReportRawRectangles);
    Window root, parent, *children = NULL;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            watch(display, children[i]);
        XFree(children);
    }
}

// Waits for the next event for at most timeout_ns; returns 1 with a damage event's time, 0 when
// the time is up.
static int next_damage(Display *display, int damage_event, int64_t timeout_ns, int64_t *at)
{
    const int64_t deadline = now_ns(CLOCK_MONOTONIC) + timeout_ns;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damage_event + XDamageNotify) {
                *at = now_ns(CLOCK_MONOTONIC);
                return 1;
            }
        }
        const int64_t left = deadline - now_ns(CLOCK_MONOTONIC);
        if (left <= 0)
            return 0;
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, (int)((left + 999999) / 1000000));
    }
}

// A window may go away while it is watched: that is no reason to stop.
static int ignore_error(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0;
}

static int key(int argc, char **argv)
{
    if (argc < 6)
        return 2;
    const Window window = strtoul(argv[2], NULL, 0);
    const int pid = atoi(argv[3]);
    const int xpid = atoi(argv[4]);
    Display *display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    XSetErrorHandler(ignore_error);
    int damage_event, damage_error, major, minor, xtest_event, xtest_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
        !XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor))
        return 1;
    KeyCode codes[8];
    int keys = 0;
    for (int i = 5; i < argc && keys < 8; ++i) {
        codes[keys] = XKeysymToKeycode(display, XStringToKeysym(argv[i]));
        if (!codes[keys]) {
            fprintf(stderr, "no key %s\n", argv[i]);
            return 2;
        }
        ++keys;
    }
    watch(display, window);
    XSync(display, False);
    // Quiet: no damage for 300 ms (a blinking caret paints twice a second at most), 3 s at most.
    int64_t at;
    const int64_t quiet_until = now_ns(CLOCK_MONOTONIC) + 3000000000LL;
    while (next_damage(display, damage_event, 300000000, &at) && at < quiet_until) {
    }
    const int64_t cpu_before = both_cpu_ns(pid, xpid);
    const int64_t sent = now_ns(CLOCK_MONOTONIC);
    for (int i = 0; i < keys; ++i)
        XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
    for (int i = keys - 1; i >= 0; --i)
        XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
    XFlush(display);
    int64_t first = -1, painted = -1;
    if (next_damage(display, damage_event, 20000000000LL, &at)) {
        first = painted = at;
        while (next_damage(display, damage_event, 16000000, &at))
            painted = at;
    }
    // Idle: both together under 2 ms of processor in 200 ms, sampled every 10 ms; 20 s at most.
    enum { window_samples = 20 };
    int64_t samples[window_samples], times[window_samples];
    int filled = 0;
    int64_t busy = -1, span = -1;
    while (now_ns(CLOCK_MONOTONIC) - sent < 20000000000LL) {
        const int64_t used = both_cpu_ns(pid, xpid);
        const int64_t t = now_ns(CLOCK_MONOTONIC);
        samples[filled % window_samples] = used;
        times[filled % window_samples] = t;
        ++filled;
        if (filled >= window_samples) {
            const int oldest = filled % window_samples;
            if (used - samples[oldest] < 2000000) {
                busy = samples[oldest] - cpu_before;
                span = times[oldest] - sent;
                break;
            }
        }
        // Damage that keeps coming is read and dropped, so that the server never waits on us.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        usleep(10000);
    }
    const double ms = 1e6;
    printf("%.1f %.1f %.1f %.0f\n", first < 0 ? -1 : (first - sent) / ms, painted < 0 ? -1 : (painted - sent) / ms,
           busy < 0 ? -1 : busy / ms, span < 0 ? -1 : span / ms);
    XCloseDisplay(display);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "settle") == 0)
        return settle(argc, argv);
    if (argc > 1 && strcmp(argv[1], "key") == 0)
        return key(argc, argv);
    fprintf(stderr, "usage: xprobe settle PID XPID START_NS IDLE_MS TIMEOUT_MS | key WINDOW PID XPID KEY...\n");
    return 2;
}
