// Preloaded into the player by startup_trace.py: stamps every XShmPutImage
// (the renderer's present of a frame) with the wall clock, one line per
// present, appended to the file PRESENT_STAMPS_FILE names.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef Bool (*Put)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);

Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y, int dest_x,
                  int dest_y, unsigned width, unsigned height, Bool send_event) {
    static Put put = NULL;
    if (put == NULL) put = (Put)dlsym(RTLD_NEXT, "XShmPutImage");
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* path = getenv("PRESENT_STAMPS_FILE");
    FILE* file = path != NULL ? fopen(path, "a") : NULL;
    if (file != NULL) {
        fprintf(file, "%ld.%06ld\n", (long)now.tv_sec, now.tv_nsec / 1000);
        fclose(file);
    }
    return put(display, drawable, gc, image, src_x, src_y, dest_x, dest_y, width, height, send_event);
}
