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
//       and prints "FIRST_MS PAINTED_MS BUSY_MS SPAN_MS NORMAL_MS NORMAL_SPAN_MS LOW_MS": the first
//       damage, the end of the first burst of damage (no more for 16 ms), the processor time of
//       PID and XPID together from the key until both rest (under 2 ms in 200 ms) and how long
//       that took, the same for what runs at normal priority (PID's threads with a nice value of
//       0 or less, and XPID), and the processor time of PID's threads below normal priority until
//       then
//
// With XPROBE_VERBOSE set, each damage event and the key's time go to the standard error.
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
                if (getenv("XPROBE_VERBOSE")) {
                    const XDamageNotifyEvent *damage = (const XDamageNotifyEvent *)&event;
                    fprintf(stderr, "damage %lld.%03lld ms: window 0x%lx, %dx%d at %d,%d\n",
                            (long long)(*at / 1000000 % 100000), (long long)(*at / 1000 % 1000), damage->drawable,
                            damage->area.width, damage->area.height, damage->area.x, damage->area.y);
                }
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

// The threads of a process with the run time last seen of each, to tell the processor time that
// each sample adds at normal priority from what it adds below it (a thread with a nice value
// above 0), to the nanosecond (the process's own total moves in clock ticks). A thread that ends
// between two samples takes its last few milliseconds with it.
enum { most_threads = 512 };
struct threads {
    int pid;
    int count;
    struct {
        int tid;
        int64_t run;
    } seen[most_threads];
};

static void sample_threads(struct threads *threads, int64_t *normal, int64_t *low)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", threads->pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return;
    const struct dirent *entry;
    while ((entry = readdir(tasks))) {
        if (entry->d_name[0] == '.')
            continue;
        const int tid = atoi(entry->d_name);
        char file[320];
        long long run = 0;
        int nice = 0;
        snprintf(file, sizeof file, "/proc/%d/task/%d/schedstat", threads->pid, tid);
        FILE *stat = fopen(file, "r");
        if (!stat)
            continue;
        const int read = fscanf(stat, "%lld", &run);
        fclose(stat);
        if (read != 1)
            continue;
        snprintf(file, sizeof file, "/proc/%d/task/%d/stat", threads->pid, tid);
        stat = fopen(file, "r");
        if (stat) {
            char line[2048];
            const char *p = fgets(line, sizeof line, stat) ? strrchr(line, ')') : NULL;
            if (p)
                sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %d", &nice);
            fclose(stat);
        }
        int i = 0;
        while (i < threads->count && threads->seen[i].tid != tid)
            ++i;
        if (i == threads->count) {
            if (threads->count == most_threads)
                continue;
            threads->seen[threads->count].tid = tid;
            threads->seen[threads->count].run = 0;
            ++threads->count;
        }
        const int64_t added = run - threads->seen[i].run;
        threads->seen[i].run = run;
        *(nice > 0 ? low : normal) += added;
    }
    closedir(tasks);
}

// Where a series of processor times comes to rest: the first 200 ms that add less than 2 ms.
enum { rest_samples = 40 };
struct rest {
    int filled;
    int64_t used[rest_samples], at[rest_samples];
    int64_t busy, span; // once at rest: the processor time and the time until then
};

static void note(struct rest *rest, int64_t used, int64_t at)
{
    if (rest->busy >= 0)
        return;
    rest->used[rest->filled % rest_samples] = used;
    rest->at[rest->filled % rest_samples] = at;
    ++rest->filled;
    // The oldest sample no more than 200 ms before this one, once the samples reach that far.
    const int count = rest->filled < rest_samples ? rest->filled : rest_samples;
    for (int back = count - 1; back > 0; --back) {
        const int i = (rest->filled - 1 - back) % rest_samples;
        if (at - rest->at[i] <= 200000000) {
            if (at - rest->at[i] >= 190000000 && used - rest->used[i] < 2000000) {
                rest->busy = rest->used[i];
                rest->span = rest->at[i];
            }
            return;
        }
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
    struct threads threads = {pid, 0, {{0}}};
    int64_t ignored_normal = 0, ignored_low = 0, normal_sum = 0;
    sample_threads(&threads, &ignored_normal, &ignored_low);
    int64_t x_before = cpu_ns(xpid);
    const int64_t sent = now_ns(CLOCK_MONOTONIC);
    if (getenv("XPROBE_VERBOSE"))
        fprintf(stderr, "key %lld.%03lld ms\n", (long long)(sent / 1000000 % 100000), (long long)(sent / 1000 % 1000));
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
    // Rest: under 2 ms of processor in 200 ms, sampled every 5 ms, 20 s at most; for everything
    // (the editor's threads and the X server), and for what runs at normal priority only.
    struct rest all = {0}, normal = {0};
    all.busy = normal.busy = -1;
    int64_t low = 0;
    while (now_ns(CLOCK_MONOTONIC) - sent < 20000000000LL && (all.busy < 0 || normal.busy < 0)) {
        int64_t normal_used = 0, low_used = 0;
        sample_threads(&threads, &normal_used, &low_used);
        low += low_used;
        const int64_t x_used = cpu_ns(xpid);
        normal_sum += normal_used + (x_used - x_before);
        x_before = x_used;
        const int64_t t = now_ns(CLOCK_MONOTONIC);
        note(&all, normal_sum + low, t - sent);
        note(&normal, normal_sum, t - sent);
        // Damage that keeps coming is read and dropped, so that the server never waits on us.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        usleep(5000);
    }
    const double ms = 1e6;
    printf("%.1f %.1f %.1f %.0f %.1f %.0f %.1f\n", first < 0 ? -1 : (first - sent) / ms,
           painted < 0 ? -1 : (painted - sent) / ms, all.busy < 0 ? -1 : all.busy / ms,
           all.busy < 0 ? -1 : all.span / ms, normal.busy < 0 ? -1 : normal.busy / ms,
           normal.busy < 0 ? -1 : normal.span / ms, low / ms);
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
