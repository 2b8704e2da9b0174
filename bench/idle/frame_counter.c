/* Counts the frames a program presents and the passes of its main loop, for
 * bench/idle_cpu.sh: loaded with LD_PRELOAD, it counts every eglSwapBuffers,
 * every glReadPixels (the player's shared-memory present reads each frame
 * back once) and every SDL_PollEvent that finds no event (once a pass, after
 * the pass's events) into the first 24 bytes of the file ZLT_FRAME_COUNTER
 * names, which the bench reads while the program runs. Nothing else changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static volatile uint64_t* counters;

static void open_counters(void) {
    const char* path = getenv("ZLT_FRAME_COUNTER");
    if (counters != NULL || path == NULL) return;
    int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return;
    if (ftruncate(fd, 24) == 0) {
        void* p = mmap(NULL, 24, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) counters = (volatile uint64_t*)p;
    }
    close(fd);
}

static void count(int which) {
    open_counters();
    if (counters != NULL) __atomic_add_fetch(&counters[which], 1, __ATOMIC_RELAXED);
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    static unsigned int (*next)(void*, void*);
    if (next == NULL) next = (unsigned int (*)(void*, void*))dlsym(RTLD_NEXT, "eglSwapBuffers");
    count(0);
    return next(display, surface);
}

void glReadPixels(int x, int y, int width, int height, unsigned int format, unsigned int type, void* pixels) {
    static void (*next)(int, int, int, int, unsigned int, unsigned int, void*);
    if (next == NULL)
        next = (void (*)(int, int, int, int, unsigned int, unsigned int, void*))dlsym(RTLD_NEXT, "glReadPixels");
    count(1);
    next(x, y, width, height, format, type, pixels);
}

int SDL_PollEvent(void* event) {
    static int (*next)(void*);
    if (next == NULL) next = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_PollEvent");
    const int pending = next(event);
    if (pending == 0) count(2);
    return pending;
}
